#pragma once
// The template library on disk: Templates.dat (the tree of groups and templates), MyTemp.dat
// (aliases) and one template file per template in the data folder, named by its file id.
// Reading is bounded and never throws for damaged bytes; writing is whole and atomic.
//
// Two programs may share one root. The two list files are changed by commands: each command takes
// the library's lock (a kx::FileLock on Templates.dat), reads both files again and applies itself
// to what is on disk, so both programs' commands land. A template file is saved only over the
// version its editor read (kx::FileStamp), else TChangedElsewhere is raised before anything is
// written and the window asks.
#include "untKxNode.h"

#include "kx/FileStamp.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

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
    // The file exists but was not read at all (it cannot be read, or is over the size bound):
    // nothing may be saved over it.
    bool Unread = false;
    bool Complete() const { return Error.isEmpty(); }
};
// A missing file gives the root "模板列表" (kind 0, no children) and no error; nothing is written.
// A file over kMaxTemplatesFileBytes or with a damaged record gives "模板列表文件已损坏：" + path;
// one that cannot be read gives "无法读取模板列表文件：" + path + the reason.
TTemplateTreeLoad ReadTemplateTree(const QString& path = TemplatesFile());
// Writes the whole tree atomically (kx::AtomicFile; a new file gets mode 0600). Raises
// std::runtime_error (the old file kept) when the tree has more than kMaxTreeDepth levels below
// the root or the file cannot be written ("无法保存模板列表文件：" + path + CR LF + the reason).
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
// Writes every line atomically (a new file gets mode 0600); raises std::runtime_error (the old
// file kept) when it cannot: "无法保存我的模板文件：" + path + CR LF + the reason.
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
// Under the library's lock (on treePath), removes the first line equal to line from the file as
// it is on disk; false when there is none (nothing written). Raises when the file cannot be read,
// locked or written.
bool RemoveMyTempLine(const TMyTempLine& line, const QString& path = MyTempFile(),
                      const QString& treePath = TemplatesFile());

// What a command says when another program removed its subject: "模板“名称”已被其他程序删除！",
// for other nodes "分组“名称”已被其他程序删除或修改！".
QString TemplateRemovedText(QByteArrayView name);
// The question before a template's save overwrites another program's: "模板已被其他程序修改。是否覆盖？" …
QString TemplateChangedQuestion();
QString RemovedElsewhereText(const TNodeKey& key);

// Tree images: 0 root, 1 group, 2 template, 3 template with an alias (manager only). A node of an
// unknown kind has the group image.
int NodeImage(const TKxNode& node);
int ManagerNodeImage(const TKxNode& node, const TMyTempLines& aliases);
// The manager's caption: the name, for a template with an alias name + " 别名为: " + the alias of
// its first line.
QByteArray ManagerNodeCaption(const TKxNode& node, const TMyTempLines& aliases);

// ---- The manager's commands ------------------------------------------------------------

struct TKxTemplate;

// A command refused before anything changed. what() is the notice (UTF-8) the window shows with
// ShowInfo, empty when the refusal says nothing; Field() is where the dialog puts the focus.
class TLibraryRefusal : public std::runtime_error {
public:
    enum TField { None, Name, Design, File };
    explicit TLibraryRefusal(const QString& message, TField field = None);
    QString Message() const { return QString::fromUtf8(what()); }
    TField Field() const { return field_; }

private:
    TField field_;
};

// The manager's commands on the selected tree node.
enum class TLibCommand {
    NewTemplate,
    EditTemplate,
    DeleteTemplate,
    ImportTemplate,
    ExportTemplate,
    NewGroup,
    EditGroup,
    DeleteGroup,
    SetAlias,
    RemoveAlias,
    Open,
};
// Whether the command may run on the selected node (none: nothing selected): nullopt when it
// may, else the notice (empty for "remove alias" on a template without one: nothing happens).
// A group with children cannot be deleted either.
std::optional<QString> CommandRefusal(TLibCommand command, const TKxNode* selected,
                                      const TMyTempLines& aliases);
// The commands the tree's context menu enables for the node under the mouse; nullopt when no
// menu opens there (no node, or a node that is neither root, group nor template).
std::optional<std::vector<TLibCommand>> ContextCommands(const TKxNode* node, const TMyTempLines& aliases);

// A template file and its print-record table change together. A template that is not new is
// saved under its file's lock; given read (what the file was when the design was read), a file
// changed since raises TChangedElsewhere before anything is written, and after the save read is
// the file as written. A template with more saved items
// than the table can hold (MaxRecordFields) is refused first with TLibraryRefusal
// (TooManyRecordFieldsText, field Design), nothing written. One transaction holds the table
// change (created for a new template, altered otherwise, from tpl's items) and the stream
// written whole to a temporary file beside GetDataDir() + id + ".tpl" and put on disk; the
// transaction commits, then the file replaces the old one (a new file gets mode 0600). A file
// that cannot be written ("无法保存模板文件：" + path + CR LF + the reason) or a failed commit
// leaves the old file (or none) and the table as they were. Should the last rename fail, the
// table is brought back in line with the file that is there. Raises; after a raise the file is
// the old one.
void WriteTemplateAndTable(QByteArrayView fileId, const QByteArray& stream, const TKxTemplate& tpl,
                           bool isNew, kx::FileStamp* read = nullptr);
// The same for a template stream, read first (a stream that does not read raises).
void WriteTemplateAndTable(QByteArrayView fileId, const QByteArray& stream, bool isNew,
                           kx::FileStamp* read = nullptr);

// The library as the manager window holds it: its own tree and alias list, read when it opens,
// and every command on them, the template files and the database. Commands check their
// refusals first (TLibraryRefusal, nothing changed), raise other failures as
// std::runtime_error, and change the tree and aliases in memory only when their files were
// written. Each command holds the library's lock, reads both files again and keeps the tree in
// memory in step with them (SyncTree: nodes still there keep their objects, others are freed),
// then finds its subject again there: one another program removed is refused with
// RemovedElsewhereText. Afterwards, refused or not, the tree and aliases are the library as it
// is on disk; windows show them again.
class TTemplateLibrary {
public:
    // Reads MyTemp.dat (a missing file is no aliases), then Templates.dat. A failure of either
    // is kept in LoadErrors() and what was read stays.
    explicit TTemplateLibrary(QString treePath = TemplatesFile(), QString aliasPath = MyTempFile());
    TTemplateLibrary(const TTemplateLibrary&) = delete;
    TTemplateLibrary& operator=(const TTemplateLibrary&) = delete;

    TKxNode& Root() { return *root_; }
    const TKxNode& Root() const { return *root_; }
    const TMyTempLines& Aliases() const { return aliases_; }
    const QStringList& LoadErrors() const { return loadErrors_; }

    // Results for the main window.
    bool TreeChanged() const { return treeChanged_; }
    bool MyTempChanged() const { return myTempChanged_; }
    // Ids of the templates whose files were rewritten, each once.
    const QList<QByteArray>& EditedIds() const { return editedIds_; }

    // Tests make the next file ids known in advance.
    void SetIdSource(std::function<QByteArray()> source) { idSource_ = std::move(source); }

    // Both files read again (no lock: saves are atomic) into the tree and the aliases, as a
    // command does first; a file that cannot be read leaves them as they are. Nodes gone from
    // the files are freed.
    void Refresh();
    // The node of a key in the tree as it is now; nullptr when it is gone.
    TKxNode* Find(const TNodeKey& key) { return FindNode(*root_, key); }
    // The same, a node that is gone refused with RemovedElsewhereText.
    TKxNode& Resolve(const TNodeKey& key);

    // A group named as typed (refused blank after trimming: "请输入组名称！"), appended to parent.
    TKxNode& NewGroup(TKxNode& parent, const QByteArray& name);
    void RenameGroup(TKxNode& group, const QByteArray& name);
    // Refused while the group has children (CommandRefusal).
    void DeleteGroup(TKxNode& group);
    // The checks of the template dialog in order (trimmed name, at least one item, the cheque
    // check with "，无法创建模板！"), then a new id, its file and table, and a node (kind 2, the
    // trimmed name) appended to parent.
    TKxNode& CreateTemplate(TKxNode& parent, const QByteArray& name, bool isCheque, const QByteArray& stream);
    // As CreateTemplate, without the item check; an empty stream is "no file chosen"
    // ("请选择模板文件！"), the cheque refusal ends in "，无法导入！".
    TKxNode& ImportTemplate(TKxNode& parent, const QByteArray& name, bool isCheque, const QByteArray& stream);
    // The same checks as CreateTemplate; the file is replaced and the table altered; the node
    // takes the name as typed and the flag; the id joins EditedIds once the file was written.
    // Given read, the file is saved only over that version (WriteTemplateAndTable).
    void EditTemplate(TKxNode& node, const QByteArray& name, bool isCheque, const QByteArray& stream,
                      kx::FileStamp* read = nullptr);
    // Every alias line of its id goes and the node leaves the tree (a failure of either leaves
    // both as they were); then its file and its table are deleted, errors of these two ignored.
    void DeleteTemplate(TKxNode& node);
    // Copies the template's file over target through a temporary file in target's folder.
    // Refused onto the template's own file ("不能导出到模板自身的文件！").
    void ExportTemplate(const TKxNode& node, const QString& target) const;

    // A drop of dragged onto target is taken: target is the root or a group, dragged is not the
    // root, not target and not above it, and the moved subtree stays within kMaxTreeDepth.
    static bool CanDrop(const TKxNode& dragged, const TKxNode& target);
    // "确实将分组<D>及其包含的模板移动到分组<T>吗？" (模板 for a template).
    static QString MoveQuestion(const TKxNode& dragged, const TKxNode& target);
    // dragged becomes target's last child. Raises std::invalid_argument unless CanDrop.
    void MoveNode(TKxNode& dragged, TKxNode& target);

    // Refused for an alias IsValidAlias refuses (AliasRefusalText()).
    void SetAlias(const TKxNode& node, const QByteArray& alias);
    // Removes the first alias line of the template's id; answers its row, -1 when none.
    // One that another program removed is refused ("别名“…”已被其他程序移除！").
    int RemoveAlias(const TKxNode& node);
    // Removes the alias line at that row (the alias page's button); refused as RemoveAlias.
    void RemoveAliasRow(int row);
    // The template node of an alias row; nullptr when its template is in no node of the tree.
    const TKxNode* AliasTemplate(int row) const;

private:
    void SaveTree();
    // Under the lock: both files read again into the tree (SyncTree) and the aliases. A tree file
    // that could not be read raises; so does an alias file when aliases are to be written, else
    // the aliases read before stay.
    void Reload(bool aliasesWritten);
    // Reload, then node (by its key taken first) as it is now, with the command's refusals.
    TKxNode& Current(const TKxNode& node, TLibCommand command, bool aliasesWritten);
    // Refuses the command for the node when CommandRefusal says so.
    void Check(TLibCommand command, const TKxNode* node) const;
    TKxNode& AddTemplate(TKxNode& parent, const QByteArray& name, bool isCheque, const QByteArray& stream,
                         const TKxTemplate& tpl);

    QString treePath_;
    QString aliasPath_;
    std::unique_ptr<TKxNode> root_;
    TMyTempLines aliases_;
    QStringList loadErrors_;
    bool treeChanged_ = false;
    bool myTempChanged_ = false;
    QList<QByteArray> editedIds_;
    std::function<QByteArray()> idSource_;
};
