#pragma once
// The picture manager "图片管理": the sheet's pictures listed and previewed, added from files
// under a name and deleted, on the sheet itself while the dialog is open. "关闭窗口" ends it
// with 1; Esc and the close box with 2.
#include <QByteArray>
#include <QDialog>
#include <QString>

class CKXGridSheet;
class CKXPicture;
class CKXPicView;
class QLineEdit;
class QListWidget;
class QPushButton;

class CPicManageDlg : public QDialog {
    Q_OBJECT

public:
    // The sheet must outlive the dialog.
    explicit CPicManageDlg(CKXGridSheet& sheet, QWidget* parent = nullptr);

    void reject() override;

    // The file "添加" reads: the one "浏览" chose, with its folder.
    const QString& ChosenFile() const { return chosenFile_; }

    QListWidget* lstPictures;
    CKXPicView* picView;
    QLineEdit* edtName;
    QLineEdit* edtFile;
    QPushButton* btnBrowse;
    QPushButton* btnAdd;
    QPushButton* btnDelete;
    QPushButton* btnClose;

private:
    void LoadList();
    void ShowChosen();
    void ShowPicture(const CKXPicture* picture);
    void BrowseClick();
    void AddClick();
    void DeleteClick();

    CKXGridSheet& sheet_;
    QString chosenFile_;
};
