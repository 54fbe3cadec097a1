// The XML wrapper's documents: parsing without DTDs, new and attached documents, saving.
#include "CXmlDocument.h"

#include "KXFileError.h"
#include "KXXmlDocState.h"
#include "KXXmlError.h"
#include "KXXmlSax.h"

#include "kx/AtomicSave.h"
#include "kx/Base64.h"
#include "kx/QtBytes.h"

#include <QFile>

#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <mutex>
#include <optional>
#include <string>

namespace {

const xmlChar* X(const char* s) {
    return reinterpret_cast<const xmlChar*>(s);
}

void InitLibxml() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

// While it lives, libxml2's messages on this thread come here instead of stderr; the last one
// is kept for the error text. The handlers in place before are put back afterwards.
class LibxmlMessages {
public:
    LibxmlMessages()
        : oldGeneric_(xmlGenericError)
        , oldGenericContext_(xmlGenericErrorContext)
        , oldStructured_(xmlStructuredError)
        , oldStructuredContext_(xmlStructuredErrorContext) {
        xmlSetGenericErrorFunc(this, &LibxmlMessages::Generic);
        xmlSetStructuredErrorFunc(this, &LibxmlMessages::Structured);
    }
    ~LibxmlMessages() {
        xmlSetGenericErrorFunc(oldGenericContext_, oldGeneric_);
        xmlSetStructuredErrorFunc(oldStructuredContext_, oldStructured_);
    }
    LibxmlMessages(const LibxmlMessages&) = delete;
    LibxmlMessages& operator=(const LibxmlMessages&) = delete;

    const std::string& Last() const { return last_; }

private:
    static void Generic(void* self, const char* format, ...) {
        // The format's arguments are not needed: the structured form carries the message.
        static_cast<LibxmlMessages*>(self)->last_ = format ? format : "";
    }
    static void Structured(void* self, xmlErrorPtr error) {
        if (error && error->message)
            static_cast<LibxmlMessages*>(self)->last_ = error->message;
    }

    xmlGenericErrorFunc oldGeneric_;
    void* oldGenericContext_;
    xmlStructuredErrorFunc oldStructured_;
    void* oldStructuredContext_;
    std::string last_;
};

// What a parse's callbacks reach through the context's private pointer.
struct ParseState {
    bool refused = false; // a DOCTYPE was met
    void* user = nullptr; // the SAX reader's own state
};

// Both parses: no network, texts and trees larger than libxml2's default limits.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_HUGE;

// A DOCTYPE stops the parser before any declaration in it is read: no entity, internal or
// external, is ever defined, so none can expand or fetch anything.
void RefuseDoctype(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
    const auto ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    static_cast<ParseState*>(ctxt->_private)->refused = true;
    xmlStopParser(ctxt);
}

// A parser context with the DOCTYPE refused, freed with its handle.
class ParserContext {
public:
    explicit ParserContext(ParseState& state)
        : state_(state)
        , ctxt_(xmlNewParserCtxt()) {
        if (!ctxt_)
            return;
        ctxt_->_private = &state_;
        ctxt_->sax->internalSubset = &RefuseDoctype;
    }
    ~ParserContext() {
        if (ctxt_)
            xmlFreeParserCtxt(ctxt_);
    }
    ParserContext(const ParserContext&) = delete;
    ParserContext& operator=(const ParserContext&) = delete;

    xmlParserCtxtPtr Get() const { return ctxt_; }
    // The document read was well-formed, had no DOCTYPE and was not stopped.
    bool Passed() const { return !state_.refused && ctxt_->errNo != XML_ERR_USER_STOP && ctxt_->wellFormed; }

private:
    ParseState& state_;
    xmlParserCtxtPtr ctxt_;
};

xmlDocPtr Parse(QByteArrayView bytes) {
    if (bytes.size() > INT_MAX)
        return nullptr;
    InitLibxml();
    LibxmlMessages messages;
    ParseState state;
    ParserContext parser(state);
    if (!parser.Get())
        return nullptr;
    xmlDocPtr doc = xmlCtxtReadMemory(parser.Get(), bytes.data(), static_cast<int>(bytes.size()), nullptr,
                                      nullptr, kParseOptions);
    if (doc && (!parser.Passed() || !xmlDocGetRootElement(doc))) {
        xmlFreeDoc(doc);
        doc = nullptr;
    }
    return doc;
}

int ReadFromDevice(void* context, char* buffer, int len) {
    const qint64 got = static_cast<QIODevice*>(context)->read(buffer, len);
    return got < 0 ? -1 : static_cast<int>(got);
}

int CloseNothing(void*) {
    return 0;
}

// One SAX parse of what read hands the parser, through the reader's callbacks.
template <class Read> bool SaxParse(const KXXmlSaxInstall& install, void* user, Read read) {
    InitLibxml();
    LibxmlMessages messages;
    ParseState state;
    state.user = user;
    ParserContext parser(state);
    if (!parser.Get())
        return false;
    xmlSAXHandler& sax = *parser.Get()->sax;
    install(sax);
    // The tree builder's defaults that would hang nodes on the document: none is wanted.
    sax.comment = nullptr;
    sax.processingInstruction = nullptr;
    sax.reference = nullptr;
    if (const xmlDocPtr shell = read(parser.Get())) // the empty document of the start event
        xmlFreeDoc(shell);
    return parser.Passed();
}

xmlDocPtr NewDocument() {
    InitLibxml();
    const xmlDocPtr doc = xmlNewDoc(X("1.0"));
    if (!doc)
        return nullptr;
    const xmlNodePtr root = xmlNewDocNode(doc, nullptr, X("KXGrid"), nullptr);
    if (!root) {
        xmlFreeDoc(doc);
        return nullptr;
    }
    xmlDocSetRootElement(doc, root);
    return doc;
}

// The whole of a regular file, or nothing.
std::optional<QByteArray> ReadRegularFile(const QString& path) {
    if (!FileExists(path))
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

struct SaveSink {
    QIODevice* device = nullptr; // or bytes
    QByteArray* bytes = nullptr;
    bool failed = false;
};

int WriteToSink(void* context, const char* buffer, int len) {
    auto* sink = static_cast<SaveSink*>(context);
    if (sink->device) {
        if (sink->device->write(buffer, len) != len) {
            sink->failed = true;
            return -1;
        }
    } else {
        sink->bytes->append(buffer, len);
    }
    return len;
}

int CloseSink(void*) {
    return 0;
}

// The declaration, a line feed, the tree as UTF-8 without indentation.
void WriteDocument(xmlDocPtr doc, SaveSink& sink) {
    InitLibxml();
    LibxmlMessages messages;
    static constexpr char kDeclaration[] = "<?xml version=\"1.0\"?>\n";
    if (WriteToSink(&sink, kDeclaration, sizeof kDeclaration - 1) < 0)
        throw KXXmlError("the XML document could not be written");
    const xmlSaveCtxtPtr save = xmlSaveToIO(&WriteToSink, &CloseSink, &sink, "UTF-8", XML_SAVE_NO_DECL);
    if (!save)
        throw KXXmlError("the XML writer could not start: " + messages.Last());
    xmlSaveDoc(save, doc);
    const int closed = xmlSaveClose(save);
    if (sink.failed || closed < 0)
        throw KXXmlError("the XML document could not be written: " + messages.Last());
}

} // namespace

CXmlDocument::CXmlDocument() = default;
CXmlDocument::~CXmlDocument() = default;

bool CXmlDocument::Open(const QString& path) {
    state_.reset();
    fileName_ = path;
    xmlDocPtr doc = nullptr;
    if (FileExists(path)) {
        const std::optional<QByteArray> bytes = ReadRegularFile(path);
        if (!bytes)
            return false;
        doc = Parse(*bytes);
    } else {
        doc = NewDocument();
    }
    if (!doc)
        return false;
    state_ = std::make_shared<KXXmlDocState>(doc, true);
    return true;
}

void CXmlDocument::SetWriteBack(bool on) {
    if (state_)
        state_->writeBack = on;
}

bool CXmlDocument::OpenFromBytes(QByteArrayView bytes) {
    state_.reset();
    fileName_.clear();
    const xmlDocPtr doc = Parse(bytes);
    if (!doc)
        return false;
    state_ = std::make_shared<KXXmlDocState>(doc, true);
    return true;
}

bool CXmlDocument::Attach(xmlDocPtr doc, bool initialise) {
    state_.reset();
    fileName_.clear();
    if (!doc)
        return false;
    InitLibxml();
    state_ = std::make_shared<KXXmlDocState>(doc, false);
    if (!initialise)
        return true;
    if (!doc->version)
        doc->version = xmlStrdup(X("1.0"));
    if (!xmlDocGetRootElement(doc)) {
        const xmlNodePtr root = xmlNewDocNode(doc, nullptr, X("KXGrid"), nullptr);
        if (!root)
            return false;
        xmlDocSetRootElement(doc, root);
    }
    return doc->version != nullptr;
}

xmlDocPtr CXmlDocument::Get() const {
    return state_ ? state_->doc : nullptr;
}

CXmlNode CXmlDocument::GetRootElement() const {
    if (!state_)
        return {};
    return CXmlNode(state_, xmlDocGetRootElement(state_->doc));
}

CXmlNode CXmlDocument::CreateElement(const char* name) {
    if (!state_)
        return {};
    return CXmlNode(state_, xmlNewDocNode(state_->doc, nullptr, X(name), nullptr));
}

bool CXmlDocument::Save(const QString& path) {
    const QString target = path.isEmpty() ? fileName_ : path;
    if (!state_)
        throw KXXmlError("no XML document to save");
    if (target.isEmpty())
        throw KXXmlError("no file name to save the XML document to");
    SaveFile(target, [&](QIODevice& device) {
        SaveSink sink{&device};
        WriteDocument(state_->doc, sink);
    });
    return true;
}

void CXmlDocument::SaveFile(const QString& target, const std::function<void(QIODevice&)>& write) {
    // The grid's workbooks hold the user's data (the preset data among them): a new file is
    // private; one that exists keeps its mode.
    kx::AtomicSaveFile file(target, kx::NewFileMode::Private);
    if (!file.open(QIODevice::WriteOnly))
        throw KXFileError(file.errorString().toStdString());
    write(file); // on a throw the temporary file is removed
    if (!file.commit())
        throw KXFileError(file.errorString().toStdString());
}

QByteArray CXmlDocument::SaveToBytes() const {
    if (!state_)
        throw KXXmlError("no XML document to save");
    QByteArray bytes;
    SaveSink sink{nullptr, &bytes};
    WriteDocument(state_->doc, sink);
    return bytes;
}

QByteArray CXmlDocument::BytesToBase64(QByteArrayView bytes) {
    return kx::ToQByteArray(kx::Base64EncodeLine(kx::View(bytes)));
}

bool CXmlDocument::Base64ToBytes(QByteArrayView text, QByteArray& out) {
    const std::optional<std::string> bytes = kx::Base64DecodeStrict(kx::View(text));
    out = bytes ? kx::ToQByteArray(*bytes) : QByteArray();
    return bytes.has_value();
}

bool KXXmlSaxParse(QIODevice& in, const KXXmlSaxInstall& install, void* user) {
    return SaxParse(install, user, [&](xmlParserCtxtPtr ctxt) {
        return xmlCtxtReadIO(ctxt, &ReadFromDevice, &CloseNothing, &in, nullptr, nullptr, kParseOptions);
    });
}

bool KXXmlSaxParse(QByteArrayView bytes, const KXXmlSaxInstall& install, void* user) {
    if (bytes.size() > INT_MAX)
        return false;
    return SaxParse(install, user, [&](xmlParserCtxtPtr ctxt) {
        return xmlCtxtReadMemory(ctxt, bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
                                 kParseOptions);
    });
}

void* KXXmlSaxUser(void* ctx) {
    const auto ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    return static_cast<ParseState*>(ctxt->_private)->user;
}

void KXXmlSaxStop(void* ctx) {
    xmlStopParser(static_cast<xmlParserCtxtPtr>(ctx));
}

bool FileExists(const QString& path) {
    if (path.isEmpty())
        return false;
    // Non-blocking, so that a FIFO cannot hold the caller; only a regular file counts.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    return regular;
}
