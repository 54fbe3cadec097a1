#include "untTemplateLibrary.h"

#include "untUtility.h"

#include "kx/QtBytes.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUuid>

#include <stdexcept>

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
        reason = info.isDir() ? QStringLiteral("是一个文件夹") : f.errorString();
        return ReadOutcome::Failed;
    }
    if (f.size() > limit)
        return ReadOutcome::TooLarge;
    data = f.read(limit + 1);
    if (f.error() != QFileDevice::NoError) {
        reason = f.errorString();
        return ReadOutcome::Failed;
    }
    return data.size() > limit ? ReadOutcome::TooLarge : ReadOutcome::Read;
}

void WriteWhole(const QString& path, const QByteArray& data, const QString& what) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.commit())
        Raise(what + path + QStringLiteral("\r\n") + f.errorString());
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
