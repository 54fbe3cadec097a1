#pragma once
// The program's folders (its root, where config.ini lives, the data folder under it and the
// executable's folder), its constants, the length-prefixed string of the library files and the
// shell commands of the help menu and the about box.
#include "untKxWndHelper.h"

#include <QString>

#include <functional>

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
// std::runtime_error (UTF-8 text naming the folder) when it cannot be created.
void SetDataDir();
// The data folder, always with a trailing "/"; root + "/Data/" until SetDataDir says otherwise.
QString GetDataDir();
// Creates a missing folder with mode 0700 whatever the umask (its missing parents as mkpath
// makes them); an existing folder keeps its mode. True when dir is a folder afterwards.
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
