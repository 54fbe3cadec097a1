#pragma once
// The template library on disk: Templates.dat (the tree of groups and templates), MyTemp.dat
// (aliases) and one template file per template in the data folder, named by its file id.
// Reading is bounded and never throws for damaged bytes; writing is whole and atomic.
#include "untKxNode.h"

#include <QByteArray>
#include <QString>

#include <memory>

inline constexpr qint64 kMaxTemplatesFileBytes = 16 << 20;
inline constexpr qint64 kMaxMyTempFileBytes = 4 << 20;

// GetDataDir() + "Templates.dat", + "MyTemp.dat".
QString TemplatesFile();
QString MyTempFile();

// A new template file id: "__" + 32 upper-case hexadecimal digits of a new GUID + "__".
QByteArray MakeTemplateFileId();
// An id read from a file may build a path or reach the database only when this holds
// (IsValidFileId of the database unit).
bool IsValidTemplateId(QByteArrayView fileId);
// GetDataDir() + id + ".tpl"; raises std::runtime_error "模板标识不正确：" + id for an invalid id.
QString TemplateFilePath(QByteArrayView fileId);

// The tree read from Templates.dat.
struct TTemplateTreeLoad {
    std::unique_ptr<TKxNode> Root; // never null
    // Empty when the file was read whole or is missing; otherwise the message, and Root holds the
    // nodes read before the damage.
    QString Error;
    int NodesRead = 0; // nodes whose fields were read whole (1 for the missing file's root)
    bool Complete() const { return Error.isEmpty(); }
};
// A missing file gives the root "模板列表" (kind 0, no children) and no error; nothing is written.
// A file over kMaxTemplatesFileBytes or with a damaged record gives "模板列表文件已损坏：" + path;
// one that cannot be read gives "无法读取模板列表文件：" + path + the reason.
TTemplateTreeLoad ReadTemplateTree(const QString& path = TemplatesFile());
// Writes the whole tree with QSaveFile. Raises std::runtime_error (nothing written) when the tree
// has more than kMaxTreeDepth levels below the root or the file cannot be written.
void SaveTemplateTree(const TKxNode& root, const QString& path = TemplatesFile());
// Whether a node of the given height (TKxNode::Height) may become a child of parent.
bool FitsUnder(const TKxNode& parent, int height);

// A template looked up by file id (a my-template entry, the last template of config.ini).
struct TTemplateLookup {
    enum Result { Found, NotFound, Failed };
    Result Outcome = NotFound;
    std::unique_ptr<TKxNode> Node; // Found: a copy of the node's fields, without parent or children
    QString File;                  // Found: its template file, which exists
    QString Error;                 // Failed: the message to show
};
// Reads the tree and finds the first template node of that id (FindTemplateNode). NotFound only when
// the tree was read whole (or is missing) and holds no such template. Failed: a damaged or
// unreadable tree without it (the read error), a node whose id is invalid ("模板标识不正确：" + id),
// or a template file that is missing ("模板文件丢失！").
TTemplateLookup LookUpTemplate(QByteArrayView fileId, const QString& treePath = TemplatesFile());

// The aliases of MyTemp.dat: a missing file is no aliases. Raises std::runtime_error for a file
// over kMaxMyTempFileBytes ("我的模板文件已损坏：" + path) or one that cannot be read.
TMyTempLines ReadMyTemp(const QString& path = MyTempFile());
// Writes every line with QSaveFile; raises std::runtime_error when it cannot.
void SaveAliases(const TMyTempLines& lines, const QString& path = MyTempFile());

// The refusal of an alias that cannot be stored as a line "alias=id".
QString AliasRefusalText(); // "别名不能为空，也不能包含“=”！"
// Not empty after trimming blanks, and holds no "=", CR or LF.
bool IsValidAlias(QByteArrayView alias);
// The index of the first line of that file id; -1 when none.
int FindAlias(const TMyTempLines& lines, QByteArrayView fileId);
// Appends alias = the template's id and writes the file; the list changes only when the file was
// written. Raises std::invalid_argument (AliasRefusalText) for an invalid alias, std::runtime_error
// for a failed write.
void AddAlias(TMyTempLines& lines, const QByteArray& alias, const TKxNode& node,
              const QString& path = MyTempFile());
// Removes the first line of the node's file id and writes the file; the list changes only when
// the file was written. Answers the removed line's index (the alias list row to remove as well),
// -1 when the node has no alias (nothing written). Raises std::runtime_error for a failed write.
int MoveAlias(TMyTempLines& lines, const TKxNode& node, const QString& path = MyTempFile());
// Removes the line at index (an alias row whose template is gone) and writes the file, as MoveAlias.
void RemoveAliasAt(TMyTempLines& lines, int index, const QString& path = MyTempFile());

// Tree images: 0 root, 1 group, 2 template, 3 template with an alias (manager only). A node of an
// unknown kind has the group image.
int NodeImage(const TKxNode& node);
int ManagerNodeImage(const TKxNode& node, const TMyTempLines& aliases);
// The manager's caption: the name, for a template with an alias name + " 别名为: " + the alias of
// its first line.
QByteArray ManagerNodeCaption(const TKxNode& node, const TMyTempLines& aliases);
