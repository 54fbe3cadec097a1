// The design canvas's template stream and files: what a load leaves on every outcome, byte-equal
// saves, the page check shared with the fill-in document, and saves that keep the old file.
#include "canvas_rig.h"

#include "FullFolder.h"
#include "untKxFillInDoc.h"

#include "kx/AtomicSave.h"

#include <QDir>
#include <QScrollBar>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <set>
#include <unistd.h>

using namespace canvastest;

namespace {

using CanvasStream = CanvasRig;
using Log = std::vector<std::string>;

QByteArray PageOfWidth(std::int32_t width) {
    QByteArray data = Fixture("fill_empty.tpl");
    std::memcpy(data.data() + 2, &width, 4);
    return data;
}

} // namespace

// A load is started from a state it has to undo: the canvas is scrolled one page step down
// (ScrollY 10) and one item is selected. The events are drained first, so the log holds only what
// the load emits. Saving straight after the load must give back the exact bytes that were read.
TEST_F(CanvasStream, LoadsReplaceEverythingAndSaveTheSameBytes) {
    const QByteArray allKinds = Fixture("all-kinds.tpl");
    canvas.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    ASSERT_EQ(canvas.ScrollY(), 10);
    Add(1, 1, 5, 5);
    canvas.SelectOnly(canvas.Items(0));
    Events();
    ASSERT_TRUE(Load(allKinds));
    // The load emits exactly two events, in this order: the left-top reset to 0,0 and then the
    // selection change. No "modified" comes first here, unlike the load during a drag in
    // LoadEndsARunningDrag.
    EXPECT_EQ(Events(), (Log{"lefttop 0,0 h v", "selected"}));
    EXPECT_EQ(canvas.ScrollY(), 0);
    EXPECT_TRUE(canvas.Selection().empty());
    EXPECT_EQ(canvas.ItemCount(), 13);
    // Every loaded item must point back at this canvas as its owner and must arrive unselected,
    // even though an item was selected before the load.
    for (const std::unique_ptr<TKxItem>& item : canvas.ItemList()) {
        EXPECT_EQ(item->Owner, &canvas);
        EXPECT_FALSE(item->Selected);
    }
    EXPECT_EQ(canvas.ExpList().size(), 2);
    EXPECT_TRUE(canvas.HasPicture());
    EXPECT_EQ(Save(), allKinds);

    // Formula lines are the canvas's to replace.
    canvas.ReplaceExpList({"A=1"});
    // Replacing the formula lines emits no event. The next save ends with the new line followed by
    // CR LF, and the loaded formula line is no longer in it.
    EXPECT_TRUE(Events().empty());
    EXPECT_TRUE(Save().endsWith("A=1\r\n"));
    EXPECT_FALSE(Save().contains(Gbk("大写=合计")));

    // The empty template is 19 bytes. Loading it leaves no items, formulas or picture, and the
    // page size and background take the values asserted below. That stream also saves back byte
    // for byte.
    const QByteArray empty = Fixture("fill_empty.tpl");
    ASSERT_EQ(empty.size(), 19);
    ASSERT_TRUE(Load(empty));
    EXPECT_EQ(canvas.ItemCount(), 0);
    EXPECT_TRUE(canvas.ExpList().isEmpty());
    EXPECT_FALSE(canvas.HasPicture());
    EXPECT_EQ(canvas.PageWidth(), 794);
    EXPECT_EQ(canvas.PageHeight(), 1123);
    EXPECT_EQ(canvas.BkColor(), 0xFFFFFFu);
    EXPECT_EQ(Save(), empty);
}

// Every failed load leaves an empty page of the old size, an empty selection, the event and a
// false result, so that no one keeps an item that is gone.
TEST_F(CanvasStream, BadStreamsLeaveAnEmptyPage) {
    // The height is written at offset 6 the same way PageOfWidth writes the width, giving a 500 by
    // 600 page. Each round loads all-kinds and then this page, so a failed load must both drop the
    // items and keep 500 by 600 rather than fall back to the empty template's size.
    QByteArray page500 = PageOfWidth(500);
    std::int32_t h = 600;
    std::memcpy(page500.data() + 6, &h, 4);
    for (const char* name : {"bad_magic.tpl", "bad_page0.tpl", "bad_kind13.tpl", "bad_truncated.tpl"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(Load(Fixture("all-kinds.tpl")));
        ASSERT_TRUE(Load(page500));
        // Clearing the selection and draining the log makes "selected" the only event the failed
        // load may add.
        canvas.SelectOnly(nullptr);
        Events();
        // The scripted service is primed for one message box answered Ok. Its text and its lack of
        // an icon are checked after the load.
        dialogs.ExpectMessage(QMessageBox::Ok);
        EXPECT_FALSE(Load(Fixture(name)));
        EXPECT_EQ(Events(), Log{"selected"});
        ASSERT_FALSE(dialogs.Calls().empty());
        EXPECT_EQ(dialogs.Calls().back().text, QStringLiteral("文件格式不正确!"));
        EXPECT_EQ(dialogs.Calls().back().icon, QMessageBox::NoIcon);
        EXPECT_EQ(canvas.ItemCount(), 0);
        EXPECT_TRUE(canvas.ExpList().isEmpty());
        EXPECT_FALSE(canvas.HasPicture());
        EXPECT_EQ(canvas.PageWidth(), 500);
        EXPECT_EQ(canvas.PageHeight(), 600);
    }
    // The page check lives in the template reader: the fill-in document refuses the same.
    for (const QByteArray& data : {Fixture("bad_page0.tpl"), PageOfWidth(-1), PageOfWidth(32768)}) {
        TKxTemplate tpl;
        const TKxReadResult r = ReadTemplateStream(data, tpl);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, TKxReadError::BadPage);
        TKxFillInDoc doc;
        EXPECT_FALSE(doc.LoadFromStream(data));
    }
    // Width 32767 passes while 32768 fails, which pins the upper bound between them. The template
    // is a temporary that lives until the end of the full expression.
    EXPECT_TRUE(ReadTemplateStream(PageOfWidth(32767), *std::make_unique<TKxTemplate>()).ok);
}

// On a full disk the save says why and the old template stays.
TEST_F(CanvasStream, AFullDiskSaysWhyAndKeepsTheTemplate) {
    // The first save writes all-kinds while the folder still has room. Loading the empty template
    // next means a second save would change the file if it got through. The entry set is taken
    // before that save so that the test can see that a failed save adds or removes no file.
    kxtest::FullFolder full;
    const QString path = QString::fromStdString(full.File("t.tpl"));
    ASSERT_TRUE(canvas.LoadFromFile(QStringLiteral(KX_FIXTURE_DIR "/all-kinds.tpl")));
    canvas.SaveToFile(path);
    ASSERT_TRUE(Load(Fixture("fill_empty.tpl")));
    const std::set<std::string> entries = full.Entries();
    std::string message = "<no error>";
    {
        // The save is expected to fail while the Full guard is alive. The message starts as "<no
        // error>", so a save that does not throw fails the comparison visibly. The expected text
        // is a fixed prefix, the path, CR LF and the reason text for the folder's errno.
        const kxtest::FullFolder::Full filled(full);
        try {
            canvas.SaveToFile(path);
        } catch (const std::runtime_error& e) {
            message = e.what();
        }
    }
    EXPECT_EQ(QString::fromStdString(message), QStringLiteral("保存文件失败：") + path +
                                                   QStringLiteral("\r\n") +
                                                   kx::ErrnoReasonString(full.Errno()));
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), Fixture("all-kinds.tpl"));
    EXPECT_EQ(full.Entries(), entries);
}

// Pressing at 120,120 inside the item and moving to 125,125 starts a drag before the load.
// Afterwards the mouse state is 0, there is no hot item, and the later move and release emit
// nothing. Here the load's events begin with "modified", ahead of the scroll reset and the
// selection change.
TEST_F(CanvasStream, LoadEndsARunningDrag) {
    Add(100, 100, 50, 40);
    Press(120, 120);
    MoveTo(125, 125);
    Events();
    ASSERT_TRUE(Load(Fixture("fill_empty.tpl")));
    EXPECT_EQ(Events(), (Log{"modified", "lefttop 0,0 h v", "selected"}));
    EXPECT_EQ(canvas.MouseState(), 0);
    EXPECT_EQ(canvas.Drag().HotItem, nullptr);
    MoveTo(200, 200);
    Release(200, 200);
    EXPECT_TRUE(Events().empty());
}

// The first save must write the fixture's bytes exactly. The refused helper reads the target if it
// exists, expects SaveToFile to throw runtime_error, and then requires any readable target to hold
// the same bytes as before.
TEST_F(CanvasStream, FilesAreWrittenWholeOrNotAtAll) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("t.tpl"));
    ASSERT_TRUE(canvas.LoadFromFile(QStringLiteral(KX_FIXTURE_DIR "/all-kinds.tpl")));
    canvas.SaveToFile(path);
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), Fixture("all-kinds.tpl"));
    saved.close();

    ASSERT_TRUE(Load(Fixture("fill_empty.tpl")));
    const auto refused = [&](const QString& target) {
        QByteArray before;
        if (QFile f(target); f.open(QIODevice::ReadOnly))
            before = f.readAll();
        EXPECT_THROW(canvas.SaveToFile(target), std::runtime_error) << target.toStdString();
        QFile after(target);
        if (after.open(QIODevice::ReadOnly)) {
            EXPECT_EQ(after.readAll(), before) << target.toStdString();
        }
    };
    // Root ignores folder permissions; a missing folder and /proc refuse everyone.
    if (geteuid() != 0) {
        // Removing the owner's write bit makes the folder refuse a new file for a non-root user.
        // Write permission is restored at once, so QTemporaryDir can still remove the folder.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
        refused(path);
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    refused(dir.filePath(QStringLiteral("missing/t.tpl")));
    if (QFile::exists(QStringLiteral("/proc/version")))
        refused(QStringLiteral("/proc/version"));
    // After the three refusals the folder holds only t.tpl, so none of the failed saves left a
    // file behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("t.tpl")});

    // A file that cannot be opened raises with its name; the canvas is not touched.
    Add(1, 1, 5, 5);
    // The log is drained here, so the later empty check covers only the failed LoadFromFile.
    Events();
    // Opening a missing file throws runtime_error with a fixed prefix, the path, CR LF and the
    // reason text for ENOENT. The item added above stays and no event fires. The final load of the
    // saved file gives 13 items, so the refused saves left it whole.
    try {
        canvas.LoadFromFile(dir.filePath(QStringLiteral("none.tpl")));
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("打开文件失败：") +
                                                   dir.filePath(QStringLiteral("none.tpl")) +
                                                   QStringLiteral("\r\n") + kx::ErrnoReasonString(ENOENT));
    }
    EXPECT_EQ(canvas.ItemCount(), 1);
    EXPECT_TRUE(Events().empty());
    EXPECT_TRUE(canvas.LoadFromFile(path));
    EXPECT_EQ(canvas.ItemCount(), 13);
}
