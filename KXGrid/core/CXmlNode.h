#pragma once
// One element of an XML document (libxml2), handed out by value: copies share the element and
// keep its document alive. Values cross as code page 936 bytes; names are ASCII.
//
// Getters with a default write the default back where the attribute is missing or empty (or, for
// booleans, neither "1" nor "0"), so a document comes out of a load complete; in a document whose
// write-back is off (CXmlDocument::SetWriteBack) they only read, and GetChild makes nothing. A null node (an
// operation that found or made nothing) answers every call with failure: a null node, false, 0,
// an empty text or the default.
#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <memory>

struct _xmlNode;
struct KXXmlDocState;
class CXmlNodeList;

class CXmlNode {
public:
    CXmlNode() = default;
    CXmlNode(const CXmlNode& other);
    CXmlNode& operator=(const CXmlNode& other);
    CXmlNode(CXmlNode&& other) noexcept;
    CXmlNode& operator=(CXmlNode&& other) noexcept;
    // An element made by CreateElement that never joined the tree is freed with its last handle.
    ~CXmlNode();

    bool IsNull() const { return node_ == nullptr; }
    _xmlNode* Get() const { return node_; }
    // The element's name as written (ASCII expected).
    QByteArray Name() const;

    // Moves child (an element of the same document) to the end of this element's children.
    // Nothing happens for a null node, another document's element, or this element or one of
    // its ancestors.
    void AppendChild(const CXmlNode& child);
    // The first child element whose name is name (compared literally); with create, a new
    // element appended when there is none.
    CXmlNode GetChild(const char* name, bool create);
    // Element children only, in document order.
    CXmlNodeList GetChildElements() const;
    bool HasChildElements() const;

    bool SetAttrString(const char* name, QByteArrayView value);
    bool SetAttrInt(const char* name, std::int32_t value);
    bool SetAttrBool(const char* name, bool value);
    // Replaces the element's text, only when it has no child elements.
    bool SetText(QByteArrayView text);

    // Missing reads as empty. With a default (an empty one counts): an empty text becomes the
    // default, written back.
    QByteArray GetAttrString(const char* name) const;
    QByteArray GetAttrString(const char* name, QByteArrayView byDefault);
    // Missing or empty: the default, written back. Otherwise blanks, an optional sign and the
    // digits up to the first other character, clamped to 32 bits; no digits give 0, kept as is.
    std::int32_t GetAttrInt(const char* name, std::int32_t byDefault);
    // "1" true, "0" false; anything else (missing included) is rewritten as the default.
    bool GetAttrBool(const char* name, bool byDefault);
    // The element's own text and CDATA, verbatim; empty when it has child elements.
    QByteArray GetText() const;
    // The same; an empty text becomes the default through SetText.
    QByteArray GetText(QByteArrayView byDefault);

private:
    friend class CXmlDocument;
    CXmlNode(std::shared_ptr<KXXmlDocState> doc, _xmlNode* node);
    void Reset();

    std::shared_ptr<KXXmlDocState> doc_;
    _xmlNode* node_ = nullptr;
};
