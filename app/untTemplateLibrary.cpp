/*
 * Keeps the template library on disk: a tree file of groups and templates, an alias list, one .tpl
 * file per template, and a print-record table for each template in the database. The free
 * functions read these files with size bounds, write them whole, and turn tree nodes into
 * captions, images, and allowed or refused commands. TTemplateLibrary holds the tree in root_ and
 * the aliases in aliases_. Each of its commands first checks the shown selection, then takes a
 * TSaveLock on the tree file, reloads both files, resolves the node again by key and checks it
 * anew. It then changes memory, saves, and undoes the in-memory change if the save throws.
 */
#include "untTemplateLibrary.h"

#include "untKxTemplate.h"
#include "untUtility.h"
#include "untUtilityDb.h"

#include "kx/AtomicSave.h"
#include "kx/FileLock.h"
#include "kx/QtBytes.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <stdexcept>
#include <utility>

namespace {

QString Decode(QByteArrayView bytes) {
    return kx::FromCp936(bytes);
}

// Every failure below is thrown as std::runtime_error with a UTF-8 message; the library's own
// catch blocks turn it back with QString::fromUtf8.
[[noreturn]] void Raise(const QString& message) {
    throw std::runtime_error(message.toStdString());
}

enum class ReadOutcome { Read, Missing, TooLarge, Failed };

// Reads at most limit bytes; a larger file is not read at all.
ReadOutcome ReadBounded(const QString& path, qint64 limit, QByteArray& data, QString& reason) {
    // Existence is tested first, so that a missing file can mean an empty library while an
    // unreadable one is an error.
    const QFileInfo info(path);
    if (!info.exists())
        return ReadOutcome::Missing;
    QFile f(path);
    // A directory is reported with EISDIR, since opening it gives no useful errno of its own.
    if (info.isDir() || !f.open(QIODevice::ReadOnly)) {
        reason = kx::FileErrorReason(f, info.isDir() ? EISDIR : errno);
        return ReadOutcome::Failed;
    }
    if (f.size() > limit)
        return ReadOutcome::TooLarge;
    // One byte past the limit is requested, so a file that grew after the size check is still
    // caught: with a limit of 100, a read of 101 bytes gives TooLarge.
    data = f.read(limit + 1);
    if (f.error() != QFileDevice::NoError) {
        reason = kx::FileErrorReason(f, errno);
        return ReadOutcome::Failed;
    }
    return data.size() > limit ? ReadOutcome::TooLarge : ReadOutcome::Read;
}

// The library's own files are private to the user; an export is the user's file like any other.
void WriteWhole(const QString& path, const QByteArray& data, const QString& what,
                kx::NewFileMode mode = kx::NewFileMode::Private) {
    // SaveWholeFile returns nullopt on success or the reason text on failure; the message is the
    // caller's prefix, the path and that reason.
    if (const std::optional<QString> failure = kx::SaveWholeFile(path, data, mode))
        Raise(what + path + QStringLiteral("\r\n") + *failure);
}

// Lines change only after the file holding them was written.
void CommitLines(TMyTempLines& lines, TMyTempLines changed, const QString& path) {
    // changed is the caller's edited copy, so if SaveAliases throws, lines keep their old content.
    SaveAliases(changed, path);
    lines = std::move(changed);
}

} // namespace

QString TemplatesFile() {
    return GetDataDir() + QStringLiteral("Templates.dat");
}

QString MyTempFile() {
    return GetDataDir() + QStringLiteral("MyTemp.dat");
}

// The result is "__", the 32 upper-case hex digits of a new UUID, and "__", which makes 36 bytes.
QByteArray MakeTemplateFileId() {
    // Id128 is lower case, and ids compare case-sensitively.
    return "__" + QUuid::createUuid().toString(QUuid::Id128).toUpper().toLatin1() + "__";
}

bool IsValidTemplateId(QByteArrayView fileId) {
    // Latin-1 maps each byte to one character, so IsValidFileId sees the id byte for byte.
    return IsValidFileId(QString::fromLatin1(fileId));
}

QString TemplateFilePath(QByteArrayView fileId) {
    // An id that IsValidFileId rejects throws before any path is built; otherwise the path is the
    // data directory, the id and ".tpl".
    if (!IsValidTemplateId(fileId))
        Raise(QStringLiteral("模板标识不正确：") + Decode(fileId));
    return GetDataDir() + QString::fromLatin1(fileId) + QStringLiteral(".tpl");
}

TTemplateTreeLoad ReadTemplateTree(const QString& path) {
    TTemplateTreeLoad load;
    QByteArray data;
    QString reason;
    // A missing tree file gives a new root with one node read and no error. An unreadable or
    // oversized file gives an empty root marked Unread. A parsed file keeps whatever nodes were
    // read before any damage, with Error set.
    switch (ReadBounded(path, kMaxTemplatesFileBytes, data, reason)) {
    case ReadOutcome::Missing:
        load.Root = std::make_unique<TKxNode>();
        load.Root->Name = *kx::ToCp936(QStringLiteral("模板列表"));
        load.NodesRead = 1;
        return load;
    case ReadOutcome::Failed:
        load.Root = std::make_unique<TKxNode>();
        load.Error = QStringLiteral("无法读取模板列表文件：") + path + QStringLiteral("\r\n") + reason;
        load.Unread = true;
        return load;
    case ReadOutcome::TooLarge:
        load.Root = std::make_unique<TKxNode>();
        load.Error = QStringLiteral("模板列表文件已损坏：") + path;
        load.Unread = true;
        return load;
    case ReadOutcome::Read:
        break;
    }
    TTemplateTreeBytes bytes = ParseTemplateTree(kx::View(data));
    load.Root = std::move(bytes.Root);
    load.NodesRead = bytes.NodesRead;
    if (bytes.Damaged)
        load.Error = QStringLiteral("模板列表文件已损坏：") + path;
    return load;
}

bool FitsUnder(const TKxNode& parent, int height) {
    // The subtree goes one level below parent, so its deepest level is parent's depth plus 1 plus
    // height; it fits while that stays within kMaxTreeDepth.
    return parent.Depth() + 1 + height <= kMaxTreeDepth;
}

void SaveTemplateTree(const TKxNode& root, const QString& path) {
    // A file the reader would refuse is never written.
    if (root.Height() > kMaxTreeDepth)
        Raise(QStringLiteral("模板分组不能超过%1层！").arg(kMaxTreeDepth));
    WriteWhole(path, FormatTemplateTree(root), QStringLiteral("无法保存模板列表文件："));
}

TTemplateLookup LookUpTemplate(QByteArrayView fileId, const QString& treePath) {
    TTemplateLookup lookup;
    const TTemplateTreeLoad tree = ReadTemplateTree(treePath);
    const TKxNode* node = FindTemplateNode(*tree.Root, fileId);
    if (!node) {
        // A node missing from a tree that was not fully read may be in the unread part, so only a
        // complete tree can answer NotFound.
        lookup.Outcome = tree.Complete() ? TTemplateLookup::NotFound : TTemplateLookup::Failed;
        lookup.Error = tree.Error;
        return lookup;
    }
    // Failed is set in advance, so each early return below reports failure.
    lookup.Outcome = TTemplateLookup::Failed;
    try {
        lookup.File = TemplateFilePath(node->FileId);
    } catch (const std::runtime_error& e) {
        lookup.Error = QString::fromUtf8(e.what());
        return lookup;
    }
    if (!QFileInfo(lookup.File).isFile()) {
        lookup.Error = QStringLiteral("模板文件丢失！");
        return lookup;
    }
    lookup.Outcome = TTemplateLookup::Found;
    lookup.Node = std::make_unique<TKxNode>();
    // The node's fields are copied into a node the caller owns, because tree and its nodes are
    // freed on return.
    lookup.Node->AssignFields(*node);
    return lookup;
}

TMyTempLines ReadMyTemp(const QString& path) {
    QByteArray data;
    QString reason;
    // A missing alias file is an empty list. Unreadable and oversized files throw; Raise never
    // returns, so those cases do not fall through.
    switch (ReadBounded(path, kMaxMyTempFileBytes, data, reason)) {
    case ReadOutcome::Missing:
        return {};
    case ReadOutcome::Failed:
        Raise(QStringLiteral("无法读取我的模板文件：") + path + QStringLiteral("\r\n") + reason);
    case ReadOutcome::TooLarge:
        Raise(QStringLiteral("我的模板文件已损坏：") + path);
    case ReadOutcome::Read:
        break;
    }
    return ParseMyTemp(kx::View(data));
}

void SaveAliases(const TMyTempLines& lines, const QString& path) {
    WriteWhole(path, FormatMyTemp(lines), QStringLiteral("无法保存我的模板文件："));
}

QString AliasRefusalText() {
    return QStringLiteral("别名不能为空，也不能包含“=”！");
}

bool IsValidAlias(QByteArrayView alias) {
    // "=", CR and LF are never the second byte of a double-byte character.
    return !alias.trimmed().isEmpty() && !alias.contains('=') && !alias.contains('\r') &&
           !alias.contains('\n');
}

int FindAlias(const TMyTempLines& lines, QByteArrayView fileId) {
    // Returns the index of the first line for fileId, or -1 when there is none.
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].FileId == fileId)
            return static_cast<int>(i);
    return -1;
}

void AddAlias(TMyTempLines& lines, const QByteArray& alias, const TKxNode& node, const QString& path) {
    // Equal aliases or a second alias for the same template are appended as well; only the text is
    // checked.
    if (!IsValidAlias(alias))
        throw std::invalid_argument(AliasRefusalText().toStdString());
    TMyTempLines changed = lines;
    changed.push_back({alias, node.FileId});
    CommitLines(lines, std::move(changed), path);
}

int MoveAlias(TMyTempLines& lines, const TKxNode& node, const QString& path) {
    // Removes only the first alias of node's template and returns the row it had, or -1 if it had
    // none.
    const int index = FindAlias(lines, node.FileId);
    if (index < 0)
        return -1;
    RemoveAliasAt(lines, index, path);
    return index;
}

void RemoveAliasAt(TMyTempLines& lines, int index, const QString& path) {
    // An index out of range changes nothing and writes nothing.
    if (index < 0 || static_cast<std::size_t>(index) >= lines.size())
        return;
    TMyTempLines changed = lines;
    changed.erase(changed.begin() + index);
    CommitLines(lines, std::move(changed), path);
}

namespace {

const QString kTreeSaveFailure = QStringLiteral("无法保存模板列表文件：");

} // namespace

bool RemoveMyTempLine(const TMyTempLine& line, const QString& path, const QString& treePath) {
    // Holding the tree lock keeps this in step with the library's commands, which take the same
    // lock; the list is reread from disk, so only a line still present is removed, and the first
    // equal one at that.
    const TSaveLock lock(treePath, kTreeSaveFailure);
    TMyTempLines lines = ReadMyTemp(path);
    const auto it = std::find(lines.begin(), lines.end(), line);
    if (it == lines.end())
        return false;
    RemoveAliasAt(lines, static_cast<int>(it - lines.begin()), path);
    return true;
}

QString TemplateRemovedText(QByteArrayView name) {
    return QStringLiteral("模板“%1”已被其他程序删除！").arg(Decode(name));
}

QString TemplateChangedQuestion() {
    return QStringLiteral("模板已被其他程序修改。是否覆盖？\r\n\r\n"
                          "按[是]用这里的设计覆盖；按[否]保留其他程序的修改，这里的设计仍留在窗口中。");
}

QString RemovedElsewhereText(const TNodeKey& key) {
    if (key.Kind == nkTemplate)
        return TemplateRemovedText(key.Name);
    return QStringLiteral("分组“%1”已被其他程序删除或修改！").arg(Decode(key.Name));
}

int NodeImage(const TKxNode& node) {
    // Tree image index: 0 for the root, 2 for a template, and 1 for groups and any other kind.
    switch (node.Kind) {
    case nkRoot:
        return 0;
    case nkTemplate:
        return 2;
    default:
        return 1;
    }
}

int ManagerNodeImage(const TKxNode& node, const TMyTempLines& aliases) {
    // An aliased template gets image 3; every other node gets its NodeImage.
    return node.IsTemplate() && FindAlias(aliases, node.FileId) >= 0 ? 3 : NodeImage(node);
}

QByteArray ManagerNodeCaption(const TKxNode& node, const TMyTempLines& aliases) {
    const int index = node.IsTemplate() ? FindAlias(aliases, node.FileId) : -1;
    if (index < 0)
        return node.Name;
    // The separator is built in CP936 once, because Name and Alias are CP936 bytes.
    static const QByteArray kAliasIs = *kx::ToCp936(QStringLiteral(" 别名为: "));
    return node.Name + kAliasIs + aliases[static_cast<std::size_t>(index)].Alias;
}

// ---- The manager's commands ------------------------------------------------------------

TLibraryRefusal::TLibraryRefusal(const QString& message, TField field)
    : std::runtime_error(message.toStdString())
    , field_(field) {}

std::optional<QString> CommandRefusal(TLibCommand command, const TKxNode* selected,
                                      const TMyTempLines& aliases) {
    // Returns nullopt when command may run on selected, else the refusal text; a null selection
    // makes each test false.
    const bool container = selected && selected->IsContainer();
    const bool group = selected && selected->IsGroup();
    const bool tpl = selected && selected->IsTemplate();
    auto need = [](bool ok, const char* message) -> std::optional<QString> {
        if (ok)
            return std::nullopt;
        return QString::fromUtf8(message);
    };
    switch (command) {
    case TLibCommand::NewTemplate:
        return need(container, "请在[模板列表]中选择存放新模板的[模板分组]后再进行本操作！");
    case TLibCommand::ImportTemplate:
        return need(container, "请在[模板列表]中选择存放导入模板的[模板分组]后再进行本操作！");
    case TLibCommand::EditTemplate:
    case TLibCommand::DeleteTemplate:
    case TLibCommand::ExportTemplate:
    case TLibCommand::SetAlias:
        return need(tpl, "请在[模板列表]中选择[模板]后再进行本操作！");
    case TLibCommand::NewGroup:
        // A node of an unknown kind holds nothing new either.
        return need(container, "请在[模板列表]中选择新建模板组存放的位置后再进行本操作！");
    case TLibCommand::EditGroup:
        return need(group, "请在[模板列表]中选择[模板分组]后再进行本操作！");
    case TLibCommand::DeleteGroup:
        // A group that still has children is refused with its own message before the kind check.
        if (group && !selected->Children().empty())
            return QStringLiteral("无法删除当前分组，请先删除该分组包含的内容！");
        return need(group, "请在[模板列表]中选择[模板分组]后再进行本操作！");
    case TLibCommand::RemoveAlias:
        // The refusal text is empty here; RemoveAlias only tests whether there is a refusal.
        return need(tpl && FindAlias(aliases, selected->FileId) >= 0, "");
    case TLibCommand::Open:
        return need(tpl, "请在系统模板列表中选择模板！");
    }
    // A value outside the listed commands gets an empty refusal, which still counts as refused.
    return QString();
}

std::optional<std::vector<TLibCommand>> ContextCommands(const TKxNode* node, const TMyTempLines& aliases) {
    using C = TLibCommand;
    // Containers get import, new group and new template; groups, unlike the root, also get edit
    // and delete. A template's last entry toggles between setting and removing its alias.
    if (node && node->IsContainer()) {
        std::vector<C> commands = {C::ImportTemplate, C::NewGroup, C::NewTemplate};
        if (node->IsGroup()) {
            commands.push_back(C::EditGroup);
            commands.push_back(C::DeleteGroup);
        }
        return commands;
    }
    if (node && node->IsTemplate())
        return std::vector<C>{C::ExportTemplate, C::EditTemplate, C::DeleteTemplate,
                              FindAlias(aliases, node->FileId) >= 0 ? C::RemoveAlias : C::SetAlias};
    // A null node, or one of any other kind, gets no menu.
    return std::nullopt;
}

namespace {

// The template the stream holds; a stream that does not read raises its message.
std::unique_ptr<TKxTemplate> ReadStream(const QByteArray& stream) {
    auto tpl = std::make_unique<TKxTemplate>();
    const TKxReadResult r = ReadTemplateStream(stream, *tpl);
    if (!r.ok)
        Raise(r.message);
    return tpl;
}

void RemoveQuietly(const QString& path) {
    // The result of remove is ignored; callers use this only where a failed removal is not
    // reported.
    QFile::remove(path);
}

} // namespace

void WriteTemplateAndTable(QByteArrayView fileId, const QByteArray& stream, const TKxTemplate& tpl,
                           bool isNew, kx::FileStamp* read) {
    // A bad id throws here, before the table is checked or any file is touched.
    const QString path = TemplateFilePath(fileId);
    const QString id = QString::fromLatin1(fileId);
    // A template the print-record table cannot hold is refused before anything is written.
    TMyFieldList fields;
    CollectRecordFields(path, fields, &tpl);
    // The field count is checked against MaxRecordFields, and too many fields throw a refusal
    // marked Design.
    if (fields.size() > static_cast<std::size_t>(MaxRecordFields()))
        throw TLibraryRefusal(TooManyRecordFieldsText(), TLibraryRefusal::Design);
    const QString failure = QStringLiteral("无法保存模板文件：");
    const auto cannotSave = [&](const QString& reason) {
        Raise(failure + path + QStringLiteral("\r\n") + reason);
    };
    // Another program's save of the same template waits, and one since the design was read is
    // not overwritten unasked.
    std::optional<TSaveLock> lock;
    // A new template's file cannot be in use yet, so only an existing one is locked, and read lets
    // the lock compare what is on disk.
    if (!isNew)
        lock.emplace(path, failure, read);
    // The file is written whole and put on disk inside the transaction, but replaces the old one
    // only after the commit: a file that cannot be written rolls the table back, and a table that
    // cannot be committed leaves the old file.
    kx::AtomicSaveFile file(path, kx::NewFileMode::Private);
    TDbTransaction tx;
    if (isNew)
        CreatePrintRecordTable(path, id, &tpl);
    else
        AlterPrintRecordTable(path, id, &tpl);
    if (!file.open(QIODevice::WriteOnly) || file.write(stream) != stream.size() || !file.prepare())
        cannotSave(file.errorString());
    tx.Commit();
    if (!file.commit()) {
        // Only the rename failed, after the commit: the table follows the file that is still
        // there (none for a new template).
        const QString reason = file.errorString();
        try {
            // Undoing a new template drops its table; for an existing one, passing no template
            // lets AlterPrintRecordTable follow the old file still on disk.
            if (isNew)
                DropPrintRecordTable(id);
            else
                AlterPrintRecordTable(path, id, nullptr);
        } catch (...) {
            // The rename's failure is the one to tell.
        }
        cannotSave(reason);
    }
    // The caller's stamp now matches the bytes just written, so its next save compares against
    // this version.
    if (read)
        *read = kx::FileStamp::OfBytes(stream);
}

void WriteTemplateAndTable(QByteArrayView fileId, const QByteArray& stream, bool isNew, kx::FileStamp* read) {
    // The stream is parsed first, and a stream that does not read throws before anything is
    // written.
    WriteTemplateAndTable(fileId, stream, *ReadStream(stream), isNew, read);
}

TTemplateLibrary::TTemplateLibrary(QString treePath, QString aliasPath)
    : treePath_(std::move(treePath))
    , aliasPath_(std::move(aliasPath)) {
    // The constructor collects errors rather than throwing: an unreadable alias file leaves
    // aliases_ empty, and a damaged tree keeps what was read.
    try {
        aliases_ = ReadMyTemp(aliasPath_);
    } catch (const std::exception& e) {
        loadErrors_ << QString::fromUtf8(e.what());
    }
    TTemplateTreeLoad tree = ReadTemplateTree(treePath_);
    root_ = std::move(tree.Root);
    if (!tree.Complete())
        loadErrors_ << tree.Error;
}

void TTemplateLibrary::Check(TLibCommand command, const TKxNode* node) const {
    // The refusal keeps TLibraryRefusal's default field.
    if (const std::optional<QString> refusal = CommandRefusal(command, node, aliases_))
        throw TLibraryRefusal(*refusal);
}

TKxNode& TTemplateLibrary::Resolve(const TNodeKey& key) {
    TKxNode* node = Find(key);
    // A key that no longer matches any node means another program removed or changed it since it
    // was shown.
    if (!node)
        throw TLibraryRefusal(RemovedElsewhereText(key));
    return *node;
}

void TTemplateLibrary::Refresh() {
    try {
        // Refresh discards the exception, so a failed read keeps the last loaded tree and aliases.
        Reload(false);
    } catch (const std::exception&) {
        // What cannot be read now stays as it was shown.
    }
}

void TTemplateLibrary::Reload(bool aliasesWritten) {
    std::optional<TMyTempLines> aliases;
    try {
        // With aliasesWritten the read failure propagates, so a command that writes the alias list
        // never does so without having read it.
        aliases = ReadMyTemp(aliasPath_);
    } catch (const std::exception&) {
        // Never written over unread; only shown as they were.
        if (aliasesWritten)
            throw;
    }
    const TTemplateTreeLoad tree = ReadTemplateTree(treePath_);
    // A damaged file gives what was read before the damage, as when the window opened; one not
    // read at all would be written over with nothing.
    if (tree.Unread)
        Raise(tree.Error);
    // root_ stays the same object and is brought in line with the file in place, while aliases_
    // changes only when the list was read.
    SyncTree(*root_, *tree.Root);
    if (aliases)
        aliases_ = std::move(*aliases);
}

TKxNode& TTemplateLibrary::Current(const TKxNode& node, TLibCommand command, bool aliasesWritten) {
    // node may be freed by the reload: its key is taken first.
    const TNodeKey key = KeyOf(node);
    Reload(aliasesWritten);
    TKxNode& current = Resolve(key);
    Check(command, &current);
    return current;
}

void TTemplateLibrary::SaveTree() {
    // treeChanged_ is set only after the save succeeds, because SaveTemplateTree throws on
    // failure.
    SaveTemplateTree(*root_, treePath_);
    treeChanged_ = true;
}

TKxNode& TTemplateLibrary::NewGroup(TKxNode& selected, const QByteArray& name) {
    // The first Check runs on the node as shown and refuses without waiting for the lock; Current
    // repeats it on the reloaded node.
    Check(TLibCommand::NewGroup, &selected);
    if (name.trimmed().isEmpty())
        throw TLibraryRefusal(QStringLiteral("请输入组名称！"), TLibraryRefusal::Name);
    const TSaveLock lock(treePath_, kTreeSaveFailure);
    TKxNode& parent = Current(selected, TLibCommand::NewGroup, false);
    TKxNode& group = parent.AddChild();
    group.Name = name;
    group.Kind = nkGroup;
    try {
        SaveTree();
    } catch (...) {
        // On a failed save, the new child is taken out again so memory matches the file.
        parent.TakeChild(group);
        throw;
    }
    return group;
}

void TTemplateLibrary::RenameGroup(TKxNode& selected, const QByteArray& name) {
    Check(TLibCommand::EditGroup, &selected);
    if (name.trimmed().isEmpty())
        throw TLibraryRefusal(QStringLiteral("请输入组名称！"), TLibraryRefusal::Name);
    const TSaveLock lock(treePath_, kTreeSaveFailure);
    TKxNode& group = Current(selected, TLibCommand::EditGroup, false);
    // The old name is kept so a failed save can put it back.
    QByteArray old = std::exchange(group.Name, name);
    try {
        SaveTree();
    } catch (...) {
        group.Name = std::move(old);
        throw;
    }
}

void TTemplateLibrary::DeleteGroup(TKxNode& selected) {
    // The kind here; whether it is empty is asked of the file.
    Check(TLibCommand::EditGroup, &selected);
    const TSaveLock lock(treePath_, kTreeSaveFailure);
    // A template another program put into the group since refuses it now.
    TKxNode& group = Current(selected, TLibCommand::DeleteGroup, false);
    // The position is remembered so a failed save reinserts the group where it was.
    TKxNode& parent = *group.Parent();
    const int index = group.IndexInParent();
    std::unique_ptr<TKxNode> taken = parent.TakeChild(group);
    try {
        SaveTree();
    } catch (...) {
        parent.InsertChild(index, std::move(taken));
        throw;
    }
}

TKxNode& TTemplateLibrary::AddTemplate(TKxNode& parent, const QByteArray& name, bool isCheque,
                                       const QByteArray& stream, const TKxTemplate& tpl) {
    // idSource_, when set, supplies the id; otherwise a new UUID id is made. Each caller holds the
    // tree lock before calling.
    const QByteArray id = idSource_ ? idSource_() : MakeTemplateFileId();
    // The file and table exist before the node is added, so a node in the tree never points at a
    // template that was not written.
    WriteTemplateAndTable(id, stream, tpl, true);
    TKxNode& node = parent.AddChild();
    node.Name = name.trimmed();
    node.Kind = nkTemplate;
    node.FileId = id;
    node.IsCheque = isCheque ? 1 : 0;
    try {
        SaveTree();
    } catch (...) {
        // Without its node nobody reaches the template: take file and table back.
        parent.TakeChild(node);
        RemoveQuietly(TemplateFilePath(id));
        try {
            DropPrintRecordTable(QString::fromLatin1(id));
        } catch (...) {
        }
        throw;
    }
    return node;
}

namespace {

// The checks of the template dialogs, in the dialogs' order.
void CheckName(const QByteArray& name) {
    if (name.trimmed().isEmpty())
        throw TLibraryRefusal(QStringLiteral("请输入模板名称！"), TLibraryRefusal::Name);
}

void CheckCheque(const TKxTemplate& tpl, bool isCheque, const char* suffix) {
    QString msg;
    // msg is filled by CheckChequeTemplate and gets the dialog's suffix; only cheque templates are
    // checked.
    if (isCheque && !CheckChequeTemplate(tpl, msg))
        throw TLibraryRefusal(msg + QString::fromUtf8(suffix));
}

// The template of the designed stream, refused without items.
std::unique_ptr<TKxTemplate> DesignedTemplate(const QByteArray& name, bool isCheque,
                                              const QByteArray& stream) {
    // The name is checked first, then the stream is parsed, then the item count and the cheque
    // rules, in that order.
    CheckName(name);
    std::unique_ptr<TKxTemplate> tpl = ReadStream(stream);
    if (tpl->ItemList.empty())
        throw TLibraryRefusal(QStringLiteral("模板里边未发现任何打印部件，请先设计模板！"),
                              TLibraryRefusal::Design);
    CheckCheque(*tpl, isCheque, "，无法创建模板！");
    return tpl;
}

} // namespace

TKxNode& TTemplateLibrary::CreateTemplate(TKxNode& selected, const QByteArray& name, bool isCheque,
                                          const QByteArray& stream) {
    Check(TLibCommand::NewTemplate, &selected);
    // The design is validated before the lock, so a refused design does not wait for other
    // programs.
    const std::unique_ptr<TKxTemplate> tpl = DesignedTemplate(name, isCheque, stream);
    const TSaveLock lock(treePath_, kTreeSaveFailure);
    TKxNode& parent = Current(selected, TLibCommand::NewTemplate, false);
    return AddTemplate(parent, name, isCheque, stream, *tpl);
}

TKxNode& TTemplateLibrary::ImportTemplate(TKxNode& selected, const QByteArray& name, bool isCheque,
                                          const QByteArray& stream) {
    Check(TLibCommand::ImportTemplate, &selected);
    CheckName(name);
    // An empty stream is refused with the File field before any parse is tried.
    if (stream.isEmpty())
        throw TLibraryRefusal(QStringLiteral("请选择模板文件！"), TLibraryRefusal::File);
    const std::unique_ptr<TKxTemplate> tpl = ReadStream(stream);
    CheckCheque(*tpl, isCheque, "，无法导入！");
    const TSaveLock lock(treePath_, kTreeSaveFailure);
    TKxNode& parent = Current(selected, TLibCommand::ImportTemplate, false);
    return AddTemplate(parent, name, isCheque, stream, *tpl);
}

void TTemplateLibrary::EditTemplate(TKxNode& selected, const QByteArray& name, bool isCheque,
                                    const QByteArray& stream, kx::FileStamp* read) {
    Check(TLibCommand::EditTemplate, &selected);
    const std::unique_ptr<TKxTemplate> tpl = DesignedTemplate(name, isCheque, stream);
    const TSaveLock lock(treePath_, kTreeSaveFailure);
    TKxNode& node = Current(selected, TLibCommand::EditTemplate, false);
    // The file and table are written before the tree. If the tree save fails, the new design stays
    // on disk and only the name and cheque flag go back.
    WriteTemplateAndTable(node.FileId, stream, *tpl, false, read);
    // editedIds_ records each edited id once, however often it is edited.
    if (!editedIds_.contains(node.FileId))
        editedIds_.append(node.FileId);
    QByteArray oldName = std::exchange(node.Name, name);
    const std::uint8_t oldCheque = std::exchange(node.IsCheque, isCheque ? 1 : 0);
    try {
        SaveTree();
    } catch (...) {
        node.Name = std::move(oldName);
        node.IsCheque = oldCheque;
        throw;
    }
}

void TTemplateLibrary::DeleteTemplate(TKxNode& selected) {
    Check(TLibCommand::DeleteTemplate, &selected);
    const TSaveLock lock(treePath_, kTreeSaveFailure);
    // Passing true makes an unreadable alias list abort, since it is rewritten below.
    TKxNode& node = Current(selected, TLibCommand::DeleteTemplate, true);
    // Every alias of the template goes with it, not only the first; the list is written first,
    // so a failure leaves the template where it was.
    TMyTempLines kept;
    for (const TMyTempLine& line : aliases_)
        if (line.FileId != node.FileId)
            kept.push_back(line);
    // before keeps the full list, so a failed tree save can write it back.
    TMyTempLines before = aliases_;
    const bool aliased = kept.size() != aliases_.size();
    if (aliased) {
        CommitLines(aliases_, std::move(kept), aliasPath_);
        myTempChanged_ = true;
    }
    TKxNode& parent = *node.Parent();
    const int index = node.IndexInParent();
    // The node is detached and owned by taken, so it can be reinserted at index if the save fails.
    std::unique_ptr<TKxNode> taken = parent.TakeChild(node);
    try {
        SaveTree();
    } catch (...) {
        parent.InsertChild(index, std::move(taken));
        if (aliased) {
            try {
                CommitLines(aliases_, std::move(before), aliasPath_);
            } catch (...) {
                // The tree's error is the one to tell.
            }
        }
        throw;
    }
    // The id is checked because TemplateFilePath would throw, and the tree is already saved by
    // now.
    if (IsValidTemplateId(taken->FileId)) {
        const QString file = TemplateFilePath(taken->FileId);
        // An edit of the template running in another program ends first (its save holds this
        // lock); the template goes whether or not the lock is had.
        const kx::FileLock fileLock(kx::NativePath(file), 5000);
        RemoveQuietly(file);
        try {
            DropPrintRecordTable(QString::fromLatin1(taken->FileId));
        } catch (...) {
            // As the file: the template is gone whatever is left of its table.
        }
    }
}

void TTemplateLibrary::ExportTemplate(const TKxNode& node, const QString& target) const {
    Check(TLibCommand::ExportTemplate, &node);
    const QString source = TemplateFilePath(node.FileId);
    // canonicalFilePath is empty for a file that does not exist, so the same-file test is skipped
    // then and the open below reports the error.
    const QString canonical = QFileInfo(source).canonicalFilePath();
    if (!canonical.isEmpty() && QFileInfo(target).canonicalFilePath() == canonical)
        throw TLibraryRefusal(QStringLiteral("不能导出到模板自身的文件！"));
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        Raise(QStringLiteral("无法读取模板文件：") + source + QStringLiteral("\r\n") +
              kx::FileErrorReason(in, errno));
    const QByteArray data = in.readAll();
    if (in.error() != QFileDevice::NoError)
        Raise(QStringLiteral("无法读取模板文件：") + source + QStringLiteral("\r\n") +
              kx::FileErrorReason(in, errno));
    // The copy is written with the Shared mode, unlike the library's own Private files.
    WriteWhole(target, data, QStringLiteral("无法写入文件："), kx::NewFileMode::Shared);
}

bool TTemplateLibrary::CanDrop(const TKxNode& dragged, const TKxNode& target) {
    // The root has no parent and cannot be dragged; the target must be a container that dragged
    // does not contain, with room for dragged's height below it.
    return dragged.Parent() && target.IsContainer() && !dragged.Contains(target) &&
           FitsUnder(target, dragged.Height());
}

QString TTemplateLibrary::MoveQuestion(const TKxNode& dragged, const TKxNode& target) {
    const QString what = dragged.IsGroup() ? QStringLiteral("分组") : QStringLiteral("模板");
    return QStringLiteral("确实将%1<%2>及其包含的模板移动到分组<%3>吗？")
        .arg(what, Decode(dragged.Name), Decode(target.Name));
}

void TTemplateLibrary::MoveNode(TKxNode& draggedNode, TKxNode& targetNode) {
    if (!CanDrop(draggedNode, targetNode))
        throw std::invalid_argument("无法移动到该位置");
    // Keys are taken before Reload, which may free the nodes passed in.
    const TNodeKey draggedKey = KeyOf(draggedNode);
    const TNodeKey targetKey = KeyOf(targetNode);
    const TSaveLock lock(treePath_, kTreeSaveFailure);
    Reload(false);
    TKxNode& dragged = Resolve(draggedKey);
    TKxNode& target = Resolve(targetKey);
    // The drop is checked again on the reloaded nodes, since the tree may have changed in another
    // program.
    if (!CanDrop(dragged, target))
        throw TLibraryRefusal(QStringLiteral("无法移动到该位置！"));
    TKxNode& from = *dragged.Parent();
    const int index = dragged.IndexInParent();
    std::unique_ptr<TKxNode> taken = from.TakeChild(dragged);
    TKxNode& moved = target.AddChild(std::move(taken));
    try {
        SaveTree();
    } catch (...) {
        // Undo takes the node back from target and reinserts it at its old index under its old
        // parent.
        from.InsertChild(index, target.TakeChild(moved));
        throw;
    }
}

void TTemplateLibrary::SetAlias(const TKxNode& selected, const QByteArray& alias) {
    Check(TLibCommand::SetAlias, &selected);
    if (!IsValidAlias(alias))
        throw TLibraryRefusal(AliasRefusalText(), TLibraryRefusal::Name);
    const TSaveLock lock(treePath_, kTreeSaveFailure);
    // Passing true makes an unreadable alias list abort rather than be overwritten by AddAlias.
    const TKxNode& node = Current(selected, TLibCommand::SetAlias, true);
    AddAlias(aliases_, alias, node, aliasPath_);
    myTempChanged_ = true;
}

namespace {

QString AliasRemovedText(const QByteArray& alias) {
    return QStringLiteral("别名“%1”已被其他程序移除！").arg(Decode(alias));
}

} // namespace

int TTemplateLibrary::RemoveAlias(const TKxNode& node) {
    // A node without an alias, or one that is not a template, returns -1 without a message or any
    // write.
    if (CommandRefusal(TLibCommand::RemoveAlias, &node, aliases_))
        return -1;
    const QByteArray fileId = node.FileId;
    // The alias text is read before the reload, so it can still name the alias if another program
    // removed it.
    const QByteArray alias = aliases_[static_cast<std::size_t>(FindAlias(aliases_, fileId))].Alias;
    const TSaveLock lock(treePath_, kTreeSaveFailure);
    Reload(true);
    const int row = FindAlias(aliases_, fileId);
    if (row < 0)
        throw TLibraryRefusal(AliasRemovedText(alias));
    RemoveAliasAt(aliases_, row, aliasPath_);
    myTempChanged_ = true;
    // The row returned is its position in the reloaded list, which may differ from the one shown.
    return row;
}

void TTemplateLibrary::RemoveAliasRow(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= aliases_.size())
        return;
    // The row is the same line on disk: as many equal lines before it.
    const TMyTempLine line = aliases_[static_cast<std::size_t>(row)];
    // Equal lines are told apart by how many come before: for the lines A, B, A, row 2 has ordinal
    // 1 and matches the second A after the reload.
    const auto ordinal = std::count(aliases_.begin(), aliases_.begin() + row, line);
    const TSaveLock lock(treePath_, kTreeSaveFailure);
    Reload(true);
    int found = -1;
    for (std::size_t i = 0, seen = 0; i < aliases_.size() && found < 0; ++i)
        if (aliases_[i] == line && std::cmp_equal(seen++, ordinal))
            found = static_cast<int>(i);
    if (found < 0)
        throw TLibraryRefusal(AliasRemovedText(line.Alias));
    RemoveAliasAt(aliases_, found, aliasPath_);
    myTempChanged_ = true;
}

const TKxNode* TTemplateLibrary::AliasTemplate(int row) const {
    // Returns nullptr for a row out of range or for an alias whose template is no longer in the
    // tree.
    if (row < 0 || static_cast<std::size_t>(row) >= aliases_.size())
        return nullptr;
    return FindTemplateNode(*root_, aliases_[static_cast<std::size_t>(row)].FileId);
}
