#pragma once
// An XML document over libxml2, owned or attached. Parsing never loads a DTD, an external entity
// or the network: a document with a DOCTYPE is refused before its declarations are read. Saving
// writes the declaration <?xml version="1.0"?> and the tree as UTF-8, atomically.
#include "CXmlNode.h"
#include "CXmlNodeList.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <memory>

class QIODevice;
struct _xmlDoc;
struct KXXmlDocState;

class CXmlDocument {
public:
    CXmlDocument();
    ~CXmlDocument();
    CXmlDocument(const CXmlDocument&) = delete;
    CXmlDocument& operator=(const CXmlDocument&) = delete;

    // Drops the document held so far and remembers path. An existing regular file is parsed
    // (false when it is not well-formed or refused); otherwise a new document with version "1.0"
    // and the root element KXGrid (true).
    bool Open(const QString& path);
    // Off for a document that only its reader sees: then no getter of its elements writes a
    // default back and no child is made by a look-up. On for every document opened or attached.
    void SetWriteBack(bool on);
    // Parses bytes as a document (for tests and fuzzing); no file name is remembered.
    bool OpenFromBytes(QByteArrayView bytes);
    // Holds a caller's document without owning it (the caller keeps it alive and frees it). With
    // initialise, sets the version when absent and adds the root KXGrid when there is no root
    // element. False for null.
    bool Attach(_xmlDoc* doc, bool initialise);

    _xmlDoc* Get() const;
    CXmlNode GetRootElement() const;
    // A new element of this document, not yet in the tree.
    CXmlNode CreateElement(const char* name);

    // Saves to path, or, when path is empty, to the file name remembered by Open. Throws
    // KXXmlError without a document or file name, KXFileError (the reason) when the file cannot be
    // written; the file is then as it was.
    bool Save(const QString& path = QString());
    // The bytes Save writes.
    QByteArray SaveToBytes() const;
    // Writes a file atomically from what write hands the device (Save's way of writing, for a
    // document that is written out as it is made): on a throw the file as it was; when the file
    // cannot be written, KXFileError with the reason.
    static void SaveFile(const QString& path, const std::function<void(QIODevice&)>& write);

    // Strict one-line base64.
    static QByteArray BytesToBase64(QByteArrayView bytes);
    // False, with out empty, for text that is not strict base64 (blanks and line breaks skipped).
    static bool Base64ToBytes(QByteArrayView text, QByteArray& out);

    const QString& FileName() const { return fileName_; }

private:
    std::shared_ptr<KXXmlDocState> state_;
    QString fileName_;
};

// A regular file at path that opens for reading; an empty path gives false.
bool FileExists(const QString& path);
