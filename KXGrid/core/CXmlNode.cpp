// The XML wrapper's element handles and their values.
#include "CXmlNode.h"

#include "CXmlNodeList.h"
#include "KXXmlDocState.h"

#include "kx/Cp936.h"

#include <QString>

#include <libxml/tree.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

// libxml2 takes names and values as unsigned-char strings; the bytes pass through unchanged.
const xmlChar* X(const char* s) {
    return reinterpret_cast<const xmlChar*>(s);
}

// Climbs to the outermost ancestor below the document node. For a node in the tree that is the
// root element, whose parent is the document. For a detached subtree it is the subtree's top,
// whose parent is null. Release tells the two apart by that parent.
xmlNodePtr TopOf(xmlNodePtr node) {
    while (node->parent && node->parent->type != XML_DOCUMENT_NODE &&
           node->parent->type != XML_HTML_DOCUMENT_NODE)
        node = node->parent;
    return node;
}

bool IsElement(const xmlNode* node) {
    return node && node->type == XML_ELEMENT_NODE;
}

// An owned libxml2 string.
struct XmlString {
    // Takes a string that libxml2 allocated, such as xmlGetNoNsProp's result, and frees it with
    // xmlFree at the end of the scope.
    explicit XmlString(xmlChar* s)
        : p(s) {}
    ~XmlString() { xmlFree(p); }
    XmlString(const XmlString&) = delete;
    XmlString& operator=(const XmlString&) = delete;
    xmlChar* p;
};

} // namespace

// ---- Shared document state

KXXmlDocState::~KXXmlDocState() {
    // An attached document (owned false) is left for its caller to free.
    if (owned && doc)
        xmlFreeDoc(doc);
}

// Drops one count for node. It then frees the subtree only when that subtree is detached and no
// remaining handle points anywhere inside it. Example: an element from CreateElement with two
// handles. The first release leaves a count of 1, the loop finds it and returns. The second
// release erases the entry, and xmlFreeNode frees the element with its children.
void KXXmlDocState::Release(xmlNodePtr node) {
    const auto it = handles.find(node);
    if (it != handles.end() && --it->second == 0)
        handles.erase(it);
    const xmlNodePtr top = TopOf(node);
    if (top->parent != nullptr)
        return; // in the document's tree: the document frees it
    // Every live handle is checked, so the cost grows with the number of handles held.
    for (const auto& [other, count] : handles)
        if (TopOf(other) == top)
            return;
    xmlFreeNode(top);
}

// Pure ASCII reads the same in code page 936 and UTF-8, so it is copied without conversion.
// Example: "a\x01b" comes out as "ab" after the filter below.
std::string KXXmlDocState::ToXml(QByteArrayView cp936) {
    bool ascii = true;
    for (char c : cp936)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    std::string utf8 =
        ascii ? std::string(cp936.data(), static_cast<std::size_t>(cp936.size()))
              : kx::Cp936ToUtf8(std::string_view(cp936.data(), static_cast<std::size_t>(cp936.size())));
    // XML 1.0 holds no control character but TAB, LF and CR (and no NUL, which would cut the
    // text short). UTF-8 continuation bytes are never below 0x80, so bytes can be dropped alone.
    std::erase_if(utf8, [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 && u != '\t' && u != '\n' && u != '\r';
    });
    return utf8;
}

// A null string, such as a missing attribute, gives an empty array.
QByteArray KXXmlDocState::FromXml(const xmlChar* utf8) {
    if (!utf8)
        return {};
    std::string bytes;
    KXAppendXmlAsCp936(reinterpret_cast<const char*>(utf8), bytes);
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// ---- Handles

CXmlNode::CXmlNode(std::shared_ptr<KXXmlDocState> doc, xmlNodePtr node)
    : doc_(node ? std::move(doc) : nullptr)
    , node_(node) {
    // A null node keeps no document reference (doc_ is null above), so only a real element is
    // counted.
    if (node_)
        doc_->Retain(node_);
}

CXmlNode::CXmlNode(const CXmlNode& other)
    : doc_(other.doc_)
    , node_(other.node_) {
    if (node_)
        doc_->Retain(node_);
}

CXmlNode& CXmlNode::operator=(const CXmlNode& other) {
    if (this != &other) {
        // The new handle is retained before the old one is released. Assigning one handle of a
        // detached element to another of the same element therefore never frees it in between.
        CXmlNode copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// The moved-from handle becomes null and releases nothing, so the count stays the same.
CXmlNode::CXmlNode(CXmlNode&& other) noexcept
    : doc_(std::move(other.doc_))
    , node_(std::exchange(other.node_, nullptr)) {}

CXmlNode& CXmlNode::operator=(CXmlNode&& other) noexcept {
    if (this != &other) {
        // This handle's own count is released before it takes over the other's.
        Reset();
        doc_ = std::move(other.doc_);
        node_ = std::exchange(other.node_, nullptr);
    }
    return *this;
}

CXmlNode::~CXmlNode() {
    Reset();
}

// Release may free a detached subtree, so it runs while doc_ still keeps the document state alive.
void CXmlNode::Reset() {
    if (node_)
        doc_->Release(node_);
    node_ = nullptr;
    doc_.reset();
}

QByteArray CXmlNode::Name() const {
    return node_ ? QByteArray(reinterpret_cast<const char*>(node_->name)) : QByteArray();
}

// ---- Tree

void CXmlNode::AppendChild(const CXmlNode& child) {
    if (!node_ || !child.node_ || !IsElement(child.node_) || child.node_->doc != node_->doc)
        return;
    // Walks from this element up through its ancestors; appending one of them here would put it
    // inside itself.
    for (xmlNodePtr n = node_; n; n = n->parent)
        if (n == child.node_)
            return; // would make a cycle
    // Unlinking first detaches child from its old place, so it moves rather than being linked
    // twice.
    xmlUnlinkNode(child.node_);
    xmlAddChild(node_, child.node_);
}

CXmlNode CXmlNode::GetChild(const char* name, bool create) {
    if (!node_)
        return {};
    // An element in any namespace is passed over, even when its local name matches.
    for (xmlNodePtr c = node_->children; c; c = c->next)
        if (IsElement(c) && c->ns == nullptr && xmlStrEqual(c->name, X(name)))
            return CXmlNode(doc_, c);
    // A look-up in a document with write-back off never adds an element.
    if (!create || !doc_->writeBack)
        return {};
    const xmlNodePtr made = xmlNewDocNode(node_->doc, nullptr, X(name), nullptr);
    if (!made)
        return {};
    xmlAddChild(node_, made);
    return CXmlNode(doc_, made);
}

CXmlNodeList CXmlNode::GetChildElements() const {
    if (!node_)
        return {};
    std::vector<CXmlNode> items;
    for (xmlNodePtr c = node_->children; c; c = c->next)
        if (IsElement(c))
            items.push_back(CXmlNode(doc_, c));
    return CXmlNodeList(std::move(items));
}

bool CXmlNode::HasChildElements() const {
    if (!node_)
        return false;
    for (xmlNodePtr c = node_->children; c; c = c->next)
        if (IsElement(c))
            return true;
    return false;
}

// GetLength is -1 for a null list, so every index throws there.
const CXmlNode& CXmlNodeList::GetItem(std::int32_t index) const {
    if (index < 0 || index >= GetLength())
        throw std::out_of_range("XML node list index " + std::to_string(index) + " outside the list");
    return items_[static_cast<std::size_t>(index)];
}

// ---- Setters

bool CXmlNode::SetAttrString(const char* name, QByteArrayView value) {
    if (!node_)
        return false;
    // The value is converted from code page 936 and stripped of control characters before libxml2
    // stores it.
    const std::string utf8 = KXXmlDocState::ToXml(value);
    return xmlSetNsProp(node_, nullptr, X(name), X(utf8.c_str())) != nullptr;
}

bool CXmlNode::SetAttrInt(const char* name, std::int32_t value) {
    // 16 bytes hold the longest int32, "-2147483648" at 11 characters, so to_chars cannot run out
    // of room.
    char buf[16];
    const auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
    return SetAttrString(name, QByteArrayView(buf, end - buf));
}

bool CXmlNode::SetAttrBool(const char* name, bool value) {
    return SetAttrString(name, value ? "1" : "0");
}

bool CXmlNode::SetText(QByteArrayView text) {
    if (!node_ || HasChildElements())
        return false;
    // Text, CDATA, comments and processing instructions go; no element is among them.
    xmlNodePtr c = node_->children;
    // next is saved before each child is freed, because freeing ends the use of its links.
    while (c) {
        const xmlNodePtr next = c->next;
        xmlUnlinkNode(c);
        xmlFreeNode(c);
        c = next;
    }
    const std::string utf8 = KXXmlDocState::ToXml(text);
    // An empty text, or one made only of dropped control characters, leaves the element with no
    // children.
    if (utf8.empty())
        return true;
    // A text node holds its content raw: "&" and "<" are escaped when the document is written.
    const xmlNodePtr t = xmlNewDocTextLen(node_->doc, X(utf8.c_str()), static_cast<int>(utf8.size()));
    if (!t)
        return false;
    xmlAddChild(node_, t);
    return true;
}

// ---- Getters

QByteArray CXmlNode::GetAttrString(const char* name) const {
    if (!node_)
        return {};
    // Only an attribute without a namespace is read; null when absent.
    const XmlString value(xmlGetNoNsProp(node_, X(name)));
    return doc_->FromXml(value.p);
}

QByteArray CXmlNode::GetAttrString(const char* name, QByteArrayView byDefault) {
    QByteArray value = GetAttrString(name);
    // Missing and empty are treated alike: both take the default.
    if (!value.isEmpty())
        return value;
    if (node_ && doc_->writeBack)
        SetAttrString(name, byDefault);
    return byDefault.toByteArray();
}

std::int32_t CXmlNode::GetAttrInt(const char* name, std::int32_t byDefault) {
    if (!node_)
        return byDefault;
    const QByteArray text = GetAttrString(name);
    if (text.isEmpty()) {
        if (doc_->writeBack)
            SetAttrInt(name, byDefault);
        return byDefault;
    }
    // Text with no leading digits gives 0 and, unlike a missing value, is not rewritten. Example:
    // "12px" reads as 12.
    return KXLeadingInt(std::string_view(text.constData(), static_cast<std::size_t>(text.size())))
        .value_or(0);
}

bool CXmlNode::GetAttrBool(const char* name, bool byDefault) {
    if (!node_)
        return byDefault;
    const QByteArray text = GetAttrString(name);
    // Only exact "1" and "0" count. Values such as "true" or " 1" take the default, which
    // overwrites them when write-back is on.
    if (text == "1")
        return true;
    if (text == "0")
        return false;
    if (doc_->writeBack)
        SetAttrBool(name, byDefault);
    return byDefault;
}

QByteArray CXmlNode::GetText() const {
    if (!node_ || HasChildElements())
        return {};
    std::string utf8;
    // Text and CDATA pieces are joined in order, and comments or processing instructions among
    // them are skipped.
    for (xmlNodePtr c = node_->children; c; c = c->next)
        if ((c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) && c->content)
            utf8 += reinterpret_cast<const char*>(c->content);
    return doc_->FromXml(X(utf8.c_str()));
}

QByteArray CXmlNode::GetText(QByteArrayView byDefault) {
    QByteArray text = GetText();
    if (!text.isEmpty())
        return text;
    // When the element has child elements, SetText writes nothing, yet the default is still
    // returned.
    if (node_ && doc_->writeBack)
        SetText(byDefault);
    return byDefault.toByteArray();
}
