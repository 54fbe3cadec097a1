#include "untTemplateLibrary.h"

#include "untKxTemplate.h"
#include "untUtility.h"
#include "untUtilityDb.h"

#include "kx/AtomicSave.h"
#include "kx/QtBytes.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <stdexcept>
#include <utility>

namespace {

QString Decode(QByteArrayView bytes) {
    return kx::FromCp936(bytes);
}

[[noreturn]] void Raise(const QString& message) {
    throw std::runtime_error(message.toStdString());
}

enum class ReadOutcome { Read, Missing, TooLarge, Failed };

// Reads at most limit bytes; a larger file is not read at all.
ReadOutcome ReadBounded(const QString& path, qint64 limit, QByteArray& data, QString& reason) {
    const QFileInfo info(path);
    if (!info.exists())
        return ReadOutcome::Missing;
    QFile f(path);
    if (info.isDir() || !f.open(QIODevice::ReadOnly)) {
        reason = kx::FileErrorReason(f, info.isDir() ? EISDIR : errno);
        return ReadOutcome::Failed;
    }
    if (f.size() > limit)
        return ReadOutcome::TooLarge;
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
    if (const std::optional<QString> failure = kx::SaveWholeFile(path, data, mode))
        Raise(what + path + QStringLiteral("\r\n") + *failure);
}

// Lines change only after the file holding them was written.
void CommitLines(TMyTempLines& lines, TMyTempLines changed, const QString& path) {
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

QByteArray MakeTemplateFileId() {
    // Id128 is lower case, and ids compare case-sensitively.
    return "__" + QUuid::createUuid().toString(QUuid::Id128).toUpper().toLatin1() + "__";
}

bool IsValidTemplateId(QByteArrayView fileId) {
    return IsValidFileId(QString::fromLatin1(fileId));
}

QString TemplateFilePath(QByteArrayView fileId) {
    if (!IsValidTemplateId(fileId))
        Raise(QStringLiteral("模板标识不正确：") + Decode(fileId));
    return GetDataDir() + QString::fromLatin1(fileId) + QStringLiteral(".tpl");
}

TTemplateTreeLoad ReadTemplateTree(const QString& path) {
    TTemplateTreeLoad load;
    QByteArray data;
    QString reason;
    switch (ReadBounded(path, kMaxTemplatesFileBytes, data, reason)) {
    case ReadOutcome::Missing:
        load.Root = std::make_unique<TKxNode>();
        load.Root->Name = *kx::ToCp936(QStringLiteral("模板列表"));
        load.NodesRead = 1;
        return load;
    case ReadOutcome::Failed:
        load.Root = std::make_unique<TKxNode>();
        load.Error = QStringLiteral("无法读取模板列表文件：") + path + QStringLiteral("\r\n") + reason;
        return load;
    case ReadOutcome::TooLarge:
        load.Root = std::make_unique<TKxNode>();
        load.Error = QStringLiteral("模板列表文件已损坏：") + path;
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
        lookup.Outcome = tree.Complete() ? TTemplateLookup::NotFound : TTemplateLookup::Failed;
        lookup.Error = tree.Error;
        return lookup;
    }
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
    lookup.Node->AssignFields(*node);
    return lookup;
}

TMyTempLines ReadMyTemp(const QString& path) {
    QByteArray data;
    QString reason;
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
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].FileId == fileId)
            return static_cast<int>(i);
    return -1;
}

void AddAlias(TMyTempLines& lines, const QByteArray& alias, const TKxNode& node, const QString& path) {
    if (!IsValidAlias(alias))
        throw std::invalid_argument(AliasRefusalText().toStdString());
    TMyTempLines changed = lines;
    changed.push_back({alias, node.FileId});
    CommitLines(lines, std::move(changed), path);
}

int MoveAlias(TMyTempLines& lines, const TKxNode& node, const QString& path) {
    const int index = FindAlias(lines, node.FileId);
    if (index < 0)
        return -1;
    RemoveAliasAt(lines, index, path);
    return index;
}

void RemoveAliasAt(TMyTempLines& lines, int index, const QString& path) {
    if (index < 0 || static_cast<std::size_t>(index) >= lines.size())
        return;
    TMyTempLines changed = lines;
    changed.erase(changed.begin() + index);
    CommitLines(lines, std::move(changed), path);
}

int NodeImage(const TKxNode& node) {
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
    return node.IsTemplate() && FindAlias(aliases, node.FileId) >= 0 ? 3 : NodeImage(node);
}

QByteArray ManagerNodeCaption(const TKxNode& node, const TMyTempLines& aliases) {
    const int index = node.IsTemplate() ? FindAlias(aliases, node.FileId) : -1;
    if (index < 0)
        return node.Name;
    static const QByteArray kAliasIs = *kx::ToCp936(QStringLiteral(" 别名为: "));
    return node.Name + kAliasIs + aliases[static_cast<std::size_t>(index)].Alias;
}

// ---- The manager's commands ------------------------------------------------------------

TLibraryRefusal::TLibraryRefusal(const QString& message, TField field)
    : std::runtime_error(message.toStdString())
    , field_(field) {}

std::optional<QString> CommandRefusal(TLibCommand command, const TKxNode* selected,
                                      const TMyTempLines& aliases) {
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
        if (group && !selected->Children().empty())
            return QStringLiteral("无法删除当前分组，请先删除该分组包含的内容！");
        return need(group, "请在[模板列表]中选择[模板分组]后再进行本操作！");
    case TLibCommand::RemoveAlias:
        return need(tpl && FindAlias(aliases, selected->FileId) >= 0, "");
    case TLibCommand::Open:
        return need(tpl, "请在系统模板列表中选择模板！");
    }
    return QString();
}

std::optional<std::vector<TLibCommand>> ContextCommands(const TKxNode* node, const TMyTempLines& aliases) {
    using C = TLibCommand;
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
    QFile::remove(path);
}

} // namespace

void WriteTemplateAndTable(QByteArrayView fileId, const QByteArray& stream, const TKxTemplate& tpl,
                           bool isNew) {
    const QString path = TemplateFilePath(fileId);
    const QString id = QString::fromLatin1(fileId);
    // A template the print-record table cannot hold is refused before anything is written.
    TMyFieldList fields;
    CollectRecordFields(path, fields, &tpl);
    if (fields.size() > static_cast<std::size_t>(MaxRecordFields()))
        throw TLibraryRefusal(TooManyRecordFieldsText(), TLibraryRefusal::Design);
    const auto cannotSave = [&](const QString& reason) {
        Raise(QStringLiteral("无法保存模板文件：") + path + QStringLiteral("\r\n") + reason);
    };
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
            if (isNew)
                DropPrintRecordTable(id);
            else
                AlterPrintRecordTable(path, id, nullptr);
        } catch (...) {
            // The rename's failure is the one to tell.
        }
        cannotSave(reason);
    }
}

void WriteTemplateAndTable(QByteArrayView fileId, const QByteArray& stream, bool isNew) {
    WriteTemplateAndTable(fileId, stream, *ReadStream(stream), isNew);
}

TTemplateLibrary::TTemplateLibrary(QString treePath, QString aliasPath)
    : treePath_(std::move(treePath))
    , aliasPath_(std::move(aliasPath)) {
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
    if (const std::optional<QString> refusal = CommandRefusal(command, node, aliases_))
        throw TLibraryRefusal(*refusal);
}

void TTemplateLibrary::SaveTree() {
    SaveTemplateTree(*root_, treePath_);
    treeChanged_ = true;
}

TKxNode& TTemplateLibrary::NewGroup(TKxNode& parent, const QByteArray& name) {
    Check(TLibCommand::NewGroup, &parent);
    if (name.trimmed().isEmpty())
        throw TLibraryRefusal(QStringLiteral("请输入组名称！"), TLibraryRefusal::Name);
    TKxNode& group = parent.AddChild();
    group.Name = name;
    group.Kind = nkGroup;
    try {
        SaveTree();
    } catch (...) {
        parent.TakeChild(group);
        throw;
    }
    return group;
}

void TTemplateLibrary::RenameGroup(TKxNode& group, const QByteArray& name) {
    Check(TLibCommand::EditGroup, &group);
    if (name.trimmed().isEmpty())
        throw TLibraryRefusal(QStringLiteral("请输入组名称！"), TLibraryRefusal::Name);
    QByteArray old = std::exchange(group.Name, name);
    try {
        SaveTree();
    } catch (...) {
        group.Name = std::move(old);
        throw;
    }
}

void TTemplateLibrary::DeleteGroup(TKxNode& group) {
    Check(TLibCommand::DeleteGroup, &group);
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
    const QByteArray id = idSource_ ? idSource_() : MakeTemplateFileId();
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
    if (isCheque && !CheckChequeTemplate(tpl, msg))
        throw TLibraryRefusal(msg + QString::fromUtf8(suffix));
}

// The template of the designed stream, refused without items.
std::unique_ptr<TKxTemplate> DesignedTemplate(const QByteArray& name, bool isCheque,
                                              const QByteArray& stream) {
    CheckName(name);
    std::unique_ptr<TKxTemplate> tpl = ReadStream(stream);
    if (tpl->ItemList.empty())
        throw TLibraryRefusal(QStringLiteral("模板里边未发现任何打印部件，请先设计模板！"),
                              TLibraryRefusal::Design);
    CheckCheque(*tpl, isCheque, "，无法创建模板！");
    return tpl;
}

} // namespace

TKxNode& TTemplateLibrary::CreateTemplate(TKxNode& parent, const QByteArray& name, bool isCheque,
                                          const QByteArray& stream) {
    Check(TLibCommand::NewTemplate, &parent);
    const std::unique_ptr<TKxTemplate> tpl = DesignedTemplate(name, isCheque, stream);
    return AddTemplate(parent, name, isCheque, stream, *tpl);
}

TKxNode& TTemplateLibrary::ImportTemplate(TKxNode& parent, const QByteArray& name, bool isCheque,
                                          const QByteArray& stream) {
    Check(TLibCommand::ImportTemplate, &parent);
    CheckName(name);
    if (stream.isEmpty())
        throw TLibraryRefusal(QStringLiteral("请选择模板文件！"), TLibraryRefusal::File);
    const std::unique_ptr<TKxTemplate> tpl = ReadStream(stream);
    CheckCheque(*tpl, isCheque, "，无法导入！");
    return AddTemplate(parent, name, isCheque, stream, *tpl);
}

void TTemplateLibrary::EditTemplate(TKxNode& node, const QByteArray& name, bool isCheque,
                                    const QByteArray& stream) {
    Check(TLibCommand::EditTemplate, &node);
    const std::unique_ptr<TKxTemplate> tpl = DesignedTemplate(name, isCheque, stream);
    WriteTemplateAndTable(node.FileId, stream, *tpl, false);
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

void TTemplateLibrary::DeleteTemplate(TKxNode& node) {
    Check(TLibCommand::DeleteTemplate, &node);
    // Every alias of the template goes with it, not only the first; the list is written first,
    // so a failure leaves the template where it was.
    TMyTempLines kept;
    for (const TMyTempLine& line : aliases_)
        if (line.FileId != node.FileId)
            kept.push_back(line);
    TMyTempLines before = aliases_;
    const bool aliased = kept.size() != aliases_.size();
    if (aliased) {
        CommitLines(aliases_, std::move(kept), aliasPath_);
        myTempChanged_ = true;
    }
    TKxNode& parent = *node.Parent();
    const int index = node.IndexInParent();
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
    if (IsValidTemplateId(taken->FileId)) {
        RemoveQuietly(TemplateFilePath(taken->FileId));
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
    WriteWhole(target, data, QStringLiteral("无法写入文件："), kx::NewFileMode::Shared);
}

bool TTemplateLibrary::CanDrop(const TKxNode& dragged, const TKxNode& target) {
    return dragged.Parent() && target.IsContainer() && !dragged.Contains(target) &&
           FitsUnder(target, dragged.Height());
}

QString TTemplateLibrary::MoveQuestion(const TKxNode& dragged, const TKxNode& target) {
    const QString what = dragged.IsGroup() ? QStringLiteral("分组") : QStringLiteral("模板");
    return QStringLiteral("确实将%1<%2>及其包含的模板移动到分组<%3>吗？")
        .arg(what, Decode(dragged.Name), Decode(target.Name));
}

void TTemplateLibrary::MoveNode(TKxNode& dragged, TKxNode& target) {
    if (!CanDrop(dragged, target))
        throw std::invalid_argument("无法移动到该位置");
    TKxNode& from = *dragged.Parent();
    const int index = dragged.IndexInParent();
    std::unique_ptr<TKxNode> taken = from.TakeChild(dragged);
    TKxNode& moved = target.AddChild(std::move(taken));
    try {
        SaveTree();
    } catch (...) {
        from.InsertChild(index, target.TakeChild(moved));
        throw;
    }
}

void TTemplateLibrary::SetAlias(const TKxNode& node, const QByteArray& alias) {
    Check(TLibCommand::SetAlias, &node);
    if (!IsValidAlias(alias))
        throw TLibraryRefusal(AliasRefusalText(), TLibraryRefusal::Name);
    AddAlias(aliases_, alias, node, aliasPath_);
    myTempChanged_ = true;
}

int TTemplateLibrary::RemoveAlias(const TKxNode& node) {
    if (CommandRefusal(TLibCommand::RemoveAlias, &node, aliases_))
        return -1;
    const int row = MoveAlias(aliases_, node, aliasPath_);
    myTempChanged_ = true;
    return row;
}

void TTemplateLibrary::RemoveAliasRow(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= aliases_.size())
        return;
    RemoveAliasAt(aliases_, row, aliasPath_);
    myTempChanged_ = true;
}

const TKxNode* TTemplateLibrary::AliasTemplate(int row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= aliases_.size())
        return nullptr;
    return FindTemplateNode(*root_, aliases_[static_cast<std::size_t>(row)].FileId);
}
