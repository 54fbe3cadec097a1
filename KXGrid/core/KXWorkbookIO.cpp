// The workbook entry points: whole workbooks to and from the binary file and the XML document.
#include "KXWorkbookIO.h"

#include "CXmlDocument.h"
#include "KXArchive.h"
#include "KXFileError.h"
#include "KXXmlError.h"
#include "KXXmlStreamReader.h"
#include "KXXmlStreamWriter.h"

#include "kx/AtomicSave.h"
#include "kx/FailureReason.h"
#include "kx/QtBytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <libxml/tree.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <string_view>
#include <utility>

namespace {

const QByteArray kSignature("KXGRID1.0");
// The smallest sheet record: an empty name, no styles, pictures, merges, sizes or cells.
constexpr std::size_t kMinSheetRecord = 150;

// Runs a load or save; any exception (a damaged file, an index the sheet cannot take, a failed
// write, no memory) is a false result.
template <class F> bool NoThrow(F&& f) {
    try {
        return f();
    } catch (...) {
        return false;
    }
}

// What the user reads when the content, not the file, failed.
const char* const kNotAWorkbook = "不是表格文件，或文件已损坏";
const char* const kNotAnXmlWorkbook = "不是表格的XML文件，或文件已损坏";
const char* const kCannotMake = "表格的内容无法写成文件";

// NoThrow for a file entry point: a false result gets its reason, a file's own (KXFileError), no
// memory, or `otherwise` (what the content's failure means for that entry point).
template <class F> bool WithReason(QString* reason, const char* otherwise, F&& f) {
    QString why = QString::fromUtf8(otherwise);
    try {
        if (f())
            return true;
    } catch (const KXFileError& e) {
        why = QString::fromUtf8(e.what());
    } catch (const std::bad_alloc&) {
        why = kx::ErrnoReasonString(ENOMEM);
    } catch (...) {
    }
    if (reason)
        *reason = why;
    return false;
}

// A file to read: the reason when it is not there or does not open.
void CheckReadable(const QString& path, QFile& file) {
    if (!FileExists(path)) {
        const QFileInfo info(path);
        throw KXFileError(kx::ErrnoReason(info.isDir()         ? EISDIR
                                          : !info.exists()     ? ENOENT
                                          : !info.isReadable() ? EACCES
                                                               : EINVAL));
    }
    errno = 0;
    if (!file.open(QIODevice::ReadOnly))
        throw KXFileError(kx::FileErrorReason(file, errno).toStdString());
}

void WriteWorkbook(KXArchiveWriter& ar, const KXSheetList& sheets) {
    ar.String(kSignature);
    ar.Int(static_cast<std::int32_t>(sheets.size()));
    for (const auto& sheet : sheets)
        sheet->Save(ar);
    ar.Flush();
}

// A temporary folder of our own (mode 0700), removed with everything in it.
class PrivateTempDir {
public:
    PrivateTempDir() {
        QByteArray pattern = QFile::encodeName(QDir::tempPath() + QStringLiteral("/kxgrid-XXXXXX"));
        if (::mkdtemp(pattern.data()))
            path_ = QFile::decodeName(pattern);
    }
    ~PrivateTempDir() {
        if (!path_.isEmpty())
            QDir(path_).removeRecursively();
    }
    PrivateTempDir(const PrivateTempDir&) = delete;
    PrivateTempDir& operator=(const PrivateTempDir&) = delete;
    const QString& Path() const { return path_; }

private:
    QString path_;
};

} // namespace

// ---- Binary workbook file

bool SaveWorkbook(const QString& file, const KXSheetList& sheets, QString* reason) {
    return WithReason(reason, kCannotMake, [&] {
        // predata.pd and every other workbook hold the user's data: a new file is private.
        kx::AtomicSaveFile out(file, kx::NewFileMode::Private);
        if (!out.open(QIODevice::WriteOnly))
            throw KXFileError(out.errorString().toStdString());
        KXArchiveWriter ar(&out);
        WriteWorkbook(ar, sheets); // a throw removes the temporary file: the old file stays
        if (!out.commit())
            throw KXFileError(out.errorString().toStdString());
        return true;
    });
}

QByteArray SaveWorkbookToBytes(const KXSheetList& sheets) {
    QByteArray bytes;
    NoThrow([&] {
        KXArchiveWriter ar;
        WriteWorkbook(ar, sheets);
        bytes = ar.TakeBytes();
        return true;
    });
    return bytes;
}

bool LoadWorkbookFromBytes(QByteArrayView bytes, KXSheetList& sheets) {
    return NoThrow([&] {
        KXArchiveReader ar(kx::View(bytes));
        if (ar.String() != kSignature)
            return false; // the legacy "KXGrid 1.0" and anything else
        const std::int32_t count = ar.Count(kMinSheetRecord, "sheets");
        KXSheetList loaded;
        loaded.reserve(static_cast<std::size_t>(count));
        for (std::int32_t i = 0; i < count; ++i) {
            auto sheet = std::make_shared<CKXGridSheet>();
            sheet->Load(ar);
            loaded.push_back(std::move(sheet));
        }
        sheets = std::move(loaded); // bytes after the last sheet are ignored
        return true;
    });
}

bool LoadWorkbook(const QString& file, KXSheetList& sheets, QString* reason) {
    return WithReason(reason, kNotAWorkbook, [&] {
        QFile in(file);
        CheckReadable(file, in);
        if (in.size() == 0)
            return false;
        if (const uchar* mapped = in.map(0, in.size()))
            return LoadWorkbookFromBytes(
                QByteArrayView(reinterpret_cast<const char*>(mapped), static_cast<qsizetype>(in.size())),
                sheets);
        errno = 0;
        const QByteArray bytes = in.readAll();
        if (in.error() != QFileDevice::NoError)
            throw KXFileError(kx::FileErrorReason(in, errno).toStdString());
        return !bytes.isEmpty() && LoadWorkbookFromBytes(bytes, sheets);
    });
}

// ---- Grid XML document

namespace {

// The sheets as a new SheetList element at the end of the document's root element.
void AppendSheetList(CXmlDocument& doc, const KXSheetList& sheets) {
    CXmlNode root = doc.GetRootElement();
    CXmlNode list = doc.CreateElement("SheetList");
    root.AppendChild(list);
    for (const auto& sheet : sheets)
        sheet->SaveToXml(doc, list);
}

// The sheets as a new document's bytes, handed to sink as they are made: what a new document with
// AppendSheetList's tree would save, without the tree.
void StreamWorkbook(const KXSheetList& sheets, std::function<void(const char*, std::size_t)> sink) {
    KXXmlStreamWriter out(std::move(sink));
    KXXmlStreamWriter::Element root = out.Root("KXGrid");
    KXXmlStreamWriter::Element list = out.AppendNew(root, "SheetList");
    for (const auto& sheet : sheets)
        sheet->SaveToXml(out, list);
    out.Finish();
}

} // namespace

bool SaveWorkbookXml(const QString& xmlFile, const KXSheetList& sheets, QString* reason) {
    return WithReason(reason, kCannotMake, [&] {
        CXmlDocument::SaveFile(xmlFile, [&](QIODevice& file) {
            StreamWorkbook(sheets, [&](const char* data, std::size_t size) {
                if (file.write(data, static_cast<qint64>(size)) != static_cast<qint64>(size))
                    throw KXFileError(file.errorString().toStdString());
            });
        });
        return true;
    });
}

QByteArray SaveWorkbookXmlToBytes(const KXSheetList& sheets) {
    QByteArray bytes;
    NoThrow([&] {
        StreamWorkbook(sheets, [&](const char* data, std::size_t size) {
            bytes.append(data, static_cast<qsizetype>(size));
        });
        return true;
    }) ||
        (bytes.clear(), false);
    return bytes;
}

bool SaveWorkbookToDom(xmlDocPtr callerDoc, const KXSheetList& sheets) {
    return NoThrow([&] {
        CXmlDocument doc;
        if (!doc.Attach(callerDoc, true))
            return false;
        AppendSheetList(doc, sheets);
        return true;
    });
}

bool LoadSheetsFromDom(CXmlDocument& doc, KXSheetList& sheets) {
    return NoThrow([&] {
        CXmlNode root = doc.GetRootElement();
        if (root.IsNull())
            return false;
        const CXmlNodeList items = root.GetChild("SheetList", true).GetChildElements();
        KXSheetList loaded;
        for (CXmlNode element : items.Items()) {
            auto sheet = std::make_shared<CKXGridSheet>();
            sheet->LoadFromXml(element);
            loaded.push_back(std::move(sheet));
        }
        sheets = std::move(loaded);
        return true;
    });
}

bool LoadWorkbookFromDom(xmlDocPtr callerDoc, KXSheetList& sheets) {
    return NoThrow([&] {
        CXmlDocument doc;
        return doc.Attach(callerDoc, true) && LoadSheetsFromDom(doc, sheets);
    });
}

namespace {

// The stream reads what it can. A document it leaves to the document reader (namespaces) is read
// by `open` as a private document: no default is written into it, as nothing else sees it.
bool LoadXmlStreamOrTree(KXXmlStreamResult streamed, KXSheetList& sheets,
                         const std::function<bool(CXmlDocument&)>& open) {
    switch (streamed) {
    case KXXmlStreamResult::Loaded:
        return true;
    case KXXmlStreamResult::Refused:
        return false;
    case KXXmlStreamResult::NeedsDocument:
        break;
    }
    CXmlDocument doc;
    if (!open(doc))
        return false;
    doc.SetWriteBack(false);
    return LoadSheetsFromDom(doc, sheets);
}

} // namespace

bool LoadXmlFile(const QString& path, KXSheetList& sheets, QString* reason) {
    return WithReason(reason, kNotAnXmlWorkbook, [&] {
        QFile in(path);
        CheckReadable(path, in);
        const KXXmlStreamResult streamed = LoadWorkbookXmlStream(in, sheets);
        in.close();
        return LoadXmlStreamOrTree(streamed, sheets, [&](CXmlDocument& doc) { return doc.Open(path); });
    });
}

bool LoadWorkbookXmlFromBytes(QByteArrayView bytes, KXSheetList& sheets) {
    return NoThrow([&] {
        return LoadXmlStreamOrTree(LoadWorkbookXmlStream(bytes, sheets), sheets,
                                   [&](CXmlDocument& doc) { return doc.OpenFromBytes(bytes); });
    });
}

bool LoadFromWWWXmlFile(const QString& url, KXSheetList& sheets, const KXDownloadLimits& limits,
                        QString* reason) {
    return WithReason(reason, "无法下载该地址的表格XML文件，或文件已损坏", [&] {
        const QUrl parsed(url, QUrl::StrictMode);
        if (!parsed.isValid())
            return false;
        // The name only: the query and fragment are not part of it, and no decoded "/" or NUL can
        // lead out of the private folder.
        const QString name = parsed.fileName(QUrl::FullyDecoded);
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
            name.contains(QLatin1Char('/')) || name.contains(QChar(0)))
            return false;
        PrivateTempDir dir;
        if (dir.Path().isEmpty())
            return false;
        const QString local = dir.Path() + QLatin1Char('/') + name;
        if (!DownloadUrlToFile(url, local, limits))
            return false;
        QString why;
        if (LoadXmlFile(local, sheets, &why))
            return true;
        throw KXFileError(why.toStdString());
    });
}
