/*
 * Read-only views over the elements kept by the streaming reader, answering the same getters as
 * the DOM nodes without writing anything back. Each element packs its attributes into one buffer.
 * Every view of a parse converts text into that parse's shared scratch buffer.
 */
#include "KXXmlLite.h"

#include <cstring>

// Clearing keeps each buffer's capacity, so a cell element reused for every cell stops allocating
// once it has grown.
void KXXmlLiteElement::Reset(std::string_view elementName) {
    name.assign(elementName);
    attrBytes.clear();
    attrs.clear();
    text.clear();
    hasChildElements = false;
    children.clear();
}

// Each attribute is stored as name, NUL, value. For example, Row="12" added first gives name 0
// (length 3) and value 4 (length 2), and the next attribute starts at 6.
void KXXmlLiteElement::AddAttr(std::string_view attrName, std::string_view value) {
    const auto at = static_cast<std::uint32_t>(attrBytes.size());
    attrBytes.append(attrName);
    attrBytes.push_back('\0');
    attrBytes.append(value);
    attrs.push_back({at, static_cast<std::uint32_t>(attrName.size()),
                     at + static_cast<std::uint32_t>(attrName.size()) + 1,
                     static_cast<std::uint32_t>(value.size())});
}

// The NUL after each name lets strcmp compare the name in place. The value has no terminator of
// its own, so its length is returned separately. The first attribute of a name wins.
const char* KXXmlLiteElement::FindAttr(const char* attrName, std::size_t& length) const {
    for (const Attr& a : attrs)
        if (std::strcmp(attrBytes.data() + a.name, attrName) == 0) {
            length = a.valueLength;
            return attrBytes.data() + a.value;
        }
    return nullptr;
}

std::string_view KXXmlLiteNode::Attr(const char* name, bool& found) const {
    std::size_t length = 0;
    const char* value = e_ ? e_->FindAttr(name, length) : nullptr;
    found = value != nullptr;
    return found ? std::string_view(value, length) : std::string_view();
}

KXXmlLiteNode KXXmlLiteNode::GetChild(const char* name, bool) const {
    if (e_)
        for (const KXXmlLiteElement& c : e_->children)
            if (c.name == name)
                return {&c, context_};
    return {};
}

KXXmlLiteList KXXmlLiteNode::GetChildElements() const {
    KXXmlLiteList list;
    if (e_) {
        list.items_.reserve(e_->children.size());
        for (const KXXmlLiteElement& c : e_->children)
            list.items_.emplace_back(&c, context_);
    }
    return list;
}

// An empty value counts as missing and yields the default. Any other value is converted in the
// shared scratch buffer, then copied out.
QByteArray KXXmlLiteNode::GetAttrString(const char* name, QByteArrayView byDefault) const {
    bool found = false;
    const std::string_view value = Attr(name, found);
    if (value.empty())
        return byDefault.toByteArray();
    std::string& out = context_->scratch;
    out.clear();
    KXAppendXmlAsCp936(value, out);
    return QByteArray(out.data(), static_cast<qsizetype>(out.size()));
}

std::int32_t KXXmlLiteNode::GetAttrInt(const char* name, std::int32_t byDefault) const {
    bool found = false;
    const std::string_view value = Attr(name, found);
    // A present value with no leading number reads as 0, not as the default.
    return value.empty() ? byDefault : KXLeadingInt(value).value_or(0);
}

bool KXXmlLiteNode::GetAttrBool(const char* name, bool byDefault) const {
    bool found = false;
    const std::string_view value = Attr(name, found);
    // Only exactly "1" or "0" count; anything else, missing included, gives the default.
    return value == "1" ? true : value == "0" ? false : byDefault;
}

QByteArray KXXmlLiteNode::GetText() const {
    return TextView().toByteArray();
}

QByteArrayView KXXmlLiteNode::TextView() const {
    // An element with child elements reads as having no text, as its text is then ignored.
    if (!e_ || e_->hasChildElements || e_->text.empty())
        return {};
    // The view points into the shared scratch buffer, so the next conversion through any view of
    // this parse overwrites it.
    std::string& out = context_->scratch;
    out.clear();
    KXAppendXmlAsCp936(e_->text, out);
    return QByteArrayView(out.data(), static_cast<qsizetype>(out.size()));
}
