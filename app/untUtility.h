#pragma once
// The program's folders (its root, where config.ini lives, the data folder under it and the
// executable's folder), its constants, the length-prefixed string of the library files and the
// shell commands of the help menu and the about box.
#include "untKxWndHelper.h"

#include "kx/FileLock.h"
#include "kx/FileStamp.h"

#include <QString>

#include <functional>
#include <stdexcept>

class QDialog;
class QKeyEvent;

class QWidget;

// The root set by SetAppRoot (the program sets it from --root DIR), else $KX_ROOT when set and
// not empty, else the executable's folder. Absolute, without a trailing "/".
QString GetAppRoot();
// An empty dir clears the override.
void SetAppRoot(const QString& dir);

// Root + "/config.ini", built again at each call.
QString GetConfigFile();

// Makes root + "/Data/" the data folder and creates it (MakePrivateFolder) when missing; raises
// std::runtime_error (UTF-8 text naming the folder and the reason) when it cannot be created.
void SetDataDir();
// The data folder, always with a trailing "/"; root + "/Data/" until SetDataDir says otherwise.
QString GetDataDir();
// Creates a missing folder, and each missing folder above it, with mode 0700 whatever the umask;
// an existing folder keeps its mode. True when dir is a folder afterwards; on false errno tells
// why (ENOTDIR: a file where a folder of the path should be).
bool MakePrivateFolder(const QString& dir);

// The folder of the executable: the one SetExeDir gave, else QCoreApplication::applicationDirPath().
// Absolute, without a trailing "/". The help file and the backup and restore programs live there.
QString GetExeDir();
// An empty dir clears the override (tests point it at a folder of their own).
void SetExeDir(const QString& dir);

// Compile-time constants: nothing read from a file reaches them.
QString GetAppVersion();  // "Ver1.1"
QString GetAppTitle();    // the product title followed by the version
QString GetBuildDate();   // "2007年12月22日"
QString GetHomePage();    // the home page's URL
QString GetSupportMail(); // the support mail address, without "mailto:"
QString GetCopyright();   // the rights line of the about box

// The length-prefixed string of the library files: an i32 byte count, then the bytes; a count
// of 0 or less reads as empty. The template stream's helpers under their library names.
inline void WriteLenString(kx::ByteWriter& out, const QByteArray& text) {
    WriteStreamStr(out, text);
}
inline QByteArray ReadLenString(kx::ByteReader& in) {
    return ReadStreamStr(in);
}

// The shell commands of the help menu and the about box, through kx::Shell(). A target that is
// missing or that the desktop cannot open shows ShowError("无法打开：" + target), with the
// opener's reason on a line of its own when it gives one; the answer is false when that is
// known at once, and an opener that fails later is told when it ends.
bool OpenHelpFile(); // GetExeDir() + "/help_z.chm"
bool OpenHomePage();
bool OpenSupportMail(); // "mailto:" + GetSupportMail()

// The font of the program's forms: "宋体" at pixel size 12.
void SetFormFont(QWidget& form);

// Closing a window that may hold unsaved work. The close box: without changes the window closes
// with 2; with changes "是否保存所做的修改？" asks, 是 runs save (which closes the window when it
// succeeds and leaves it open when it fails), 否 closes with 2, 取消 stays.
void CloseAskingToSave(QDialog& window, bool unsaved, const std::function<void()>& save);
// Esc: closes with 2 only when nothing is unsaved, and does nothing otherwise. Answers false for
// any other key, which the window handles as usual.
bool EscClosesOnlyWithoutChanges(QDialog& window, QKeyEvent& event, const std::function<bool()>& unsaved);

// ---- Saves over files another program may change (two programs on one root) ----------------

// Raised by a save before it writes anything: the file is no longer what this program read.
class TChangedElsewhere : public std::runtime_error {
public:
    TChangedElsewhere(const QString& path, kx::FileStamp found);
    const kx::FileStamp& Found() const { return found_; }
    // Another program removed the file.
    bool Removed() const { return !found_.Exists(); }

private:
    kx::FileStamp found_;
};

// A save's hold on its file: path's kx::FileLock (5 s), and given what the file was when read,
// the check that it still is (a file that cannot be read now passes: its save fails and says why). Raises
// std::runtime_error (failure + path + CR LF + the reason) when the lock cannot be had, TChangedElsewhere
// when the file changed; nothing is written then.
class TSaveLock {
public:
    TSaveLock(const QString& path, const QString& failure, const kx::FileStamp* read = nullptr);
    TSaveLock(const TSaveLock&) = delete;
    TSaveLock& operator=(const TSaveLock&) = delete;

private:
    kx::FileLock lock_;
};

// A save that overwrites another program's version only when the user says so. save(read) writes
// under a TSaveLock checked against read and leaves read as the file it wrote; when it raises
// TChangedElsewhere, question asks (是/否, 否 the default): 是 saves again over the version found,
// 否 answers false with nothing written. A file another program removed is told with removed and
// answers false, when removed is given; else it is asked about like a change. Other errors pass.
bool SaveAskingOverOtherChanges(QWidget* parent, const QString& question, kx::FileStamp& read,
                                const std::function<void(kx::FileStamp& read)>& save,
                                const QString& removed = {});
