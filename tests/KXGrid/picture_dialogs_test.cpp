// The picture manager and the cell-picture dialog: adding, refusing and deleting pictures on the
// sheet, the previews, the placement codes and the refusals of OK.
#include "CKXPicView.h"
#include "CPicManageDlg.h"
#include "CSetPicForCell.h"
#include "KXGridDialogs.h"
#include "KXInvalidArg.h"
#include "PrintRig.h"
#include "Shots.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using gridtest::Cp936;

namespace {

// Written to dot.gif by the rig; AddPic takes these bytes as a picture, so the tests can fill the
// sheet with copies of it.
const QByteArray kGif = QByteArray::fromHex(
    "47494638396101000100800000ffffff00000021f90401000000002c00000000010001000002024401003b");

// Each test builds its own rig: a temporary folder holding the two picture files, a scripted
// dialog service that answers every file and message prompt, and a 4 x 4 sheet named "S".
struct PictureRig {
    // scope is given dialogs, which is declared, and so constructed, before it; the sheet comes
    // last.
    PictureRig()
        : scope(dialogs)
        , sheet("S", 4, 4, 80, 19, 0) {
        gif = dir.filePath("dot.gif");
        QFile f(gif);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(kGif) == kGif.size());
        f.close();
        bmp = dir.filePath("bars.bmp");
        // A 60 x 40 blue picture with a one-pixel stripe in another colour at every tenth column,
        // saved as BMP; the manager test reads its size back as NaturalSize.
        QImage image(60, 40, QImage::Format_RGB32);
        image.fill(QColor(0x30, 0x60, 0xC0));
        for (int x = 0; x < 60; x += 10)
            for (int y = 0; y < 40; ++y)
                image.setPixel(x, y, qRgb(0xF0, 0xA0, 0x20));
        EXPECT_TRUE(image.save(bmp, "BMP"));
    }
    // By the end of the test, every answer queued with the service must have been taken.
    ~PictureRig() { dialogs.VerifyAllUsed(); }

    // The names in the manager's list, in list order, as decoded text.
    QStringList Listed(const CPicManageDlg& dlg) const {
        QStringList names;
        for (int i = 0; i < dlg.lstPictures->count(); ++i)
            names << dlg.lstPictures->item(i)->text();
        return names;
    }
    // Empty when no dialog has been shown yet, otherwise the text of the latest call.
    QString LastMessage() const { return dialogs.Calls().empty() ? QString() : dialogs.Calls().back().text; }
    // Chooses `file` through "浏览", names it and clicks "添加", answering the message.
    void Add(CPicManageDlg& dlg, const QString& name, const QString& file) {
        // The open-file answer is queued before the click, and the message answer before "添加",
        // because each prompt takes the next queued answer.
        dialogs.ExpectOpenFile(file);
        dlg.btnBrowse->click();
        dlg.edtName->setText(name);
        dialogs.ExpectMessage(QMessageBox::Ok);
        dlg.btnAdd->click();
    }

    QTemporaryDir dir;
    QString gif, bmp;
    kxtest::ScriptedDialogService dialogs;
    kx::ScopedDialogService scope;
    CKXGridSheet sheet;
};

} // namespace

TEST(GridPictureDialogs, ManagerAddsAndRefuses) {
    PictureRig rig;
    // The sheet holds names as code page 936 bytes, while the list shows the decoded text.
    rig.sheet.AddPic(Cp936("甲"), rig.gif);
    CPicManageDlg dlg(rig.sheet);
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("图片管理"));
    EXPECT_EQ(rig.Listed(dlg), QStringList{QStringLiteral("甲")});
    // Nothing is chosen in the list when the dialog opens, so the preview is empty.
    EXPECT_EQ(dlg.picView->Picture(), nullptr);

    // "浏览": the filter as it stands; the edit shows the name, "添加" reads the whole path.
    rig.dialogs.ExpectOpenFile(rig.bmp);
    dlg.btnBrowse->click();
    EXPECT_EQ(rig.dialogs.Calls().back().filter, QStringLiteral("图片文件|*.bmp;*.jpeg;*.jpg;*.gif||"));
    EXPECT_EQ(dlg.edtFile->text(), "bars.bmp");
    EXPECT_EQ(dlg.ChosenFile(), rig.bmp);
    // An empty path stands for cancelling the file dialog; edtFile keeps "bars.bmp".
    rig.dialogs.ExpectOpenFile(QString()); // cancelled: nothing changes
    dlg.btnBrowse->click();
    EXPECT_EQ(dlg.edtFile->text(), "bars.bmp");

    // No name has been typed yet, so the add is refused with a message.
    rig.dialogs.ExpectMessage(QMessageBox::Ok);
    dlg.btnAdd->click();
    EXPECT_EQ(rig.LastMessage(), QStringLiteral("请输入图片名称并且选择图片文件!"));
    dlg.edtName->setText(QStringLiteral("条纹"));
    rig.dialogs.ExpectMessage(QMessageBox::Ok);
    dlg.btnAdd->click();
    EXPECT_EQ(rig.LastMessage(), QStringLiteral("增加图片成功!"));
    // A successful add is reported with the warning icon as well.
    EXPECT_EQ(rig.dialogs.Calls().back().icon, QMessageBox::Warning);
    EXPECT_EQ(rig.Listed(dlg), (QStringList{QStringLiteral("甲"), QStringLiteral("条纹")}));
    EXPECT_EQ(dlg.edtName->text(), QStringLiteral("条纹")) << "the edits keep their texts";
    EXPECT_EQ(rig.sheet.GetPicture(1)->name, Cp936("条纹"));
    EXPECT_EQ(rig.sheet.GetPicture(1)->NaturalSize(), QSize(60, 40));

    // The same name again, and a name code page 936 cannot hold.
    rig.dialogs.ExpectMessage(QMessageBox::Ok);
    // The name "条纹" was just added, so the sheet refuses the duplicate with the same message it
    // gives when the list is full.
    dlg.btnAdd->click();
    EXPECT_EQ(rig.LastMessage(), QStringLiteral("增加图片失败, 可能是图片数量太多或者图片名称已存在!"));
    EXPECT_EQ(rig.Listed(dlg).size(), 2);
    // The emoji lies outside code page 936, so the add stops before reaching the sheet and the
    // message names the character.
    dlg.edtName->setText(QStringLiteral("图😀"));
    rig.dialogs.ExpectMessage(QMessageBox::Ok);
    dlg.btnAdd->click();
    EXPECT_EQ(rig.LastMessage(), QStringLiteral("输入的内容含有无法保存的字符：😀"));
    EXPECT_EQ(rig.sheet.PictureCount(), 2);

    // The preview shows the chosen picture.
    dlg.lstPictures->setCurrentRow(1);
    // Row 1 shows the sheet's own picture object at index 1.
    EXPECT_EQ(dlg.picView->Picture(), rig.sheet.GetPicture(1));
    // The name is set back to a valid one before the shot is saved.
    dlg.edtName->setText(QStringLiteral("条纹"));
    kxtest::SaveShot(dlg, "grid-picture-manager");

    // The 128th picture is refused.
    for (int i = 2; i < CKXGridSheet::kMaxPictures; ++i)
        ASSERT_TRUE(rig.sheet.AddPic("P" + QByteArray::number(i), rig.gif));
    // The sheet starts with two pictures, and the loop adds indices 2 up to kMaxPictures - 1,
    // which leaves it full at kMaxPictures, so the dialog's add of "P127" is refused.
    rig.Add(dlg, "P127", rig.gif);
    EXPECT_EQ(rig.LastMessage(), QStringLiteral("增加图片失败, 可能是图片数量太多或者图片名称已存在!"));
    EXPECT_EQ(rig.sheet.PictureCount(), CKXGridSheet::kMaxPictures);
}

TEST(GridPictureDialogs, ManagerDeletes) {
    PictureRig rig;
    for (const char* n : {"A", "B", "C"})
        rig.sheet.AddPic(n, rig.gif);
    rig.sheet.SetCellPic(0, 0, "A", false, 0, 0);
    rig.sheet.SetCellPic(1, 0, "B", false, 0, 0);
    rig.sheet.SetCellPic(2, 0, "C", false, 0, 0);
    // The script runs when ManagePicWin executes the dialog, and its return value becomes the exec
    // result.
    rig.dialogs.ExpectExec([](QDialog& d) {
        auto& dlg = dynamic_cast<CPicManageDlg&>(d);
        dlg.btnDelete->click(); // nothing chosen: nothing happens
        dlg.lstPictures->setCurrentRow(1);
        EXPECT_NE(dlg.picView->Picture(), nullptr);
        // Deleting "B", the middle entry, removes it from the list and empties the preview.
        dlg.btnDelete->click();
        EXPECT_EQ(dlg.lstPictures->count(), 2);
        EXPECT_EQ(dlg.picView->Picture(), nullptr);
        dlg.btnClose->click();
        return dlg.result();
    });
    // ManagePicWin builds and runs the manager for the sheet; the null is its parent window.
    ManagePicWin(rig.sheet, nullptr);
    // Gives the name of the picture a cell shows, or "none"; because it reads through
    // PictureIndex, it shows that cells after the deleted picture still reach their own pictures.
    const auto shown = [&](int col) {
        const KXGRIDCELL& cell = rig.sheet.GetCell(col, 0);
        return cell.HasPicture() ? rig.sheet.GetPicture(cell.PictureIndex())->name : QByteArray("none");
    };
    EXPECT_EQ(std::vector<QByteArray>({shown(0), shown(1), shown(2)}),
              std::vector<QByteArray>({"A", "none", "C"}));
}

TEST(GridPictureDialogs, CellPicturePlacement) {
    PictureRig rig;
    rig.sheet.AddPic(Cp936("条纹"), rig.bmp);
    rig.sheet.AddPic("dot", rig.gif);
    // code is the placement code passed to the dialog; horz and vert are the combo indices it
    // should preset, with -1 where stretching disables the combos.
    struct Case {
        int code;
        bool stretch;
        int horz, vert;
    };
    // Without stretch, a code is the horizontal index plus three times the vertical one: 4 is 1 +
    // 3 x 1 and 5 is 2 + 3 x 1. Code 9 stretches, and 12, above it, also shows as stretched.
    for (const Case& c : std::vector<Case>{
             {0, false, 0, 0}, {4, false, 1, 1}, {5, false, 2, 1}, {9, true, -1, -1}, {12, true, -1, -1}}) {
        // The dialog is given the name of the picture to preselect, so both the combo and the
        // preview land on index 0.
        CSetPicForCell dlg(rig.sheet, Cp936("条纹"), c.code);
        EXPECT_EQ(dlg.cboxPicture->currentText(), QStringLiteral("条纹"));
        EXPECT_EQ(dlg.picView->Picture(), rig.sheet.GetPicture(0));
        EXPECT_EQ(dlg.chkStretch->isChecked(), c.stretch) << c.code;
        EXPECT_EQ(dlg.cboxHorz->isEnabled(), !c.stretch) << c.code;
        EXPECT_EQ(dlg.cboxVert->isEnabled(), !c.stretch) << c.code;
        if (!c.stretch) {
            EXPECT_EQ(dlg.cboxHorz->currentIndex(), c.horz) << c.code;
            EXPECT_EQ(dlg.cboxVert->currentIndex(), c.vert) << c.code;
        }
        if (c.code == 5) {
            EXPECT_EQ(dlg.cboxHorz->currentText(), QStringLiteral("居右"));
            EXPECT_EQ(dlg.cboxVert->currentText(), QStringLiteral("居中"));
            dlg.show();
            kxtest::SaveShot(dlg, "grid-cell-picture");
        }
    }
}

TEST(GridPictureDialogs, CellPictureRefusalsAndResult) {
    PictureRig rig;
    rig.sheet.AddPic("A", rig.gif);
    rig.sheet.AddPic("B", rig.bmp);
    // An empty name with code 0 opens with no picture chosen.
    CSetPicForCell dlg(rig.sheet, QByteArray(), 0);
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("设置单元格图片"));
    EXPECT_EQ(dlg.cboxPicture->currentIndex(), -1);
    // OK checks the picture, then the horizontal alignment, then the vertical one, and stops at
    // the first that is missing. Each pass takes one refusal, fills in that choice and clicks
    // again, while the dialog stays open with result 0.
    for (const char* message : {"请选择一幅图片!", "请选择水平对齐方式!", "请选择垂直对齐方式!"}) {
        rig.dialogs.ExpectMessage(QMessageBox::Ok);
        dlg.btnOk->click();
        EXPECT_EQ(rig.LastMessage(), QString::fromUtf8(message));
        EXPECT_EQ(dlg.result(), 0);
        if (dlg.cboxPicture->currentIndex() < 0)
            dlg.cboxPicture->setCurrentIndex(1);
        else
            dlg.cboxHorz->setCurrentIndex(2);
    }
    dlg.cboxVert->setCurrentIndex(1);
    dlg.btnOk->click();
    // With picture 1, horizontal 2 and vertical 1, the code is 2 + 3 x 1 = 5.
    EXPECT_EQ(dlg.result(), 1);
    EXPECT_EQ(dlg.Name(), "B");
    EXPECT_EQ(dlg.Placement(), 5);
    // Placement is worked out from the controls each time it is read: checking stretch turns it
    // into 9 and greys out the alignment combos.
    dlg.chkStretch->setChecked(true);
    EXPECT_FALSE(dlg.cboxHorz->isEnabled());
    EXPECT_EQ(dlg.Placement(), 9);

    // Through the cell: preset from its picture, OK sets the new one.
    rig.sheet.SetCellPic(1, 1, "A", false, 2, 2);
    rig.dialogs.ExpectExec([](QDialog& d) {
        auto& cell = dynamic_cast<CSetPicForCell&>(d);
        EXPECT_EQ(cell.cboxPicture->currentText(), "A");
        EXPECT_EQ(std::pair(cell.cboxHorz->currentIndex(), cell.cboxVert->currentIndex()), std::pair(2, 2));
        cell.cboxPicture->setCurrentIndex(1);
        cell.chkStretch->setChecked(true);
        cell.btnOk->click();
        return cell.result();
    });
    // Accepting writes "B" and the stretch code 9 into the cell.
    SetCellPicWin(rig.sheet, 1, 1, nullptr);
    const KXGRIDCELL& cell = rig.sheet.GetCell(1, 1);
    EXPECT_EQ(rig.sheet.GetPicture(cell.PictureIndex())->name, "B");
    EXPECT_EQ(cell.PicAlign(), 9);
    // The dialog returns 2, which is not taken as OK, so the cell keeps 9.
    rig.dialogs.ExpectExec(2);
    SetCellPicWin(rig.sheet, 1, 1, nullptr);
    EXPECT_EQ(rig.sheet.GetCell(1, 1).PicAlign(), 9);
    // A cell outside the 4 x 4 sheet throws; no exec answer is queued for this call.
    EXPECT_THROW(SetCellPicWin(rig.sheet, 9, 9, nullptr), KXInvalidArg);
}
