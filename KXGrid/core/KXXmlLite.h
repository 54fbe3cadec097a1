#pragma once
// Internal to the streaming workbook reader: the elements it keeps while parsing (the parts of a
// sheet, one cell at a time) and a view of them with CXmlNode's getters, minus the write-back:
// missing values read as their defaults and nothing is added. Values are kept as parsed (UTF-8)
// and converted to code page 936 when read, as CXmlNode converts them.
#include "KXXmlText.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct KXXmlLiteElement {
    std::string name;
    // Attribute names and values one after the other in one buffer: no allocation per attribute
    // once a reused element has grown.
    std::string attrBytes;
    struct Attr {
        std::uint32_t name, nameLength, value, valueLength;
    };
    std::vector<Attr> attrs;
    std::string text; // its own text and CDATA, in order
    bool hasChildElements = false;
    std::vector<KXXmlLiteElement> children;

    // Empties it for another element of that name, keeping the buffers.
    void Reset(std::string_view elementName);
    void AddAttr(std::string_view attrName, std::string_view value);
    // The value of the attribute of that name; nothing when it is missing.
    const char* FindAttr(const char* attrName, std::size_t& length) const;
};

// What the views of one parse share: a buffer for the converted texts.
struct KXXmlLiteContext {
    std::string scratch;
};

class KXXmlLiteNode;

class KXXmlLiteList {
public:
    const std::vector<KXXmlLiteNode>& Items() const { return items_; }

private:
    friend class KXXmlLiteNode;
    std::vector<KXXmlLiteNode> items_;
};

class KXXmlLiteNode {
public:
    KXXmlLiteNode() = default;
    KXXmlLiteNode(const KXXmlLiteElement* element, KXXmlLiteContext* context)
        : e_(element)
        , context_(context) {}

    bool IsNull() const { return e_ == nullptr; }
    // The first child element of that name; a null node when there is none (create is ignored).
    KXXmlLiteNode GetChild(const char* name, bool create) const;
    KXXmlLiteList GetChildElements() const;

    QByteArray GetAttrString(const char* name, QByteArrayView byDefault) const;
    std::int32_t GetAttrInt(const char* name, std::int32_t byDefault) const;
    bool GetAttrBool(const char* name, bool byDefault) const;
    QByteArray GetText() const;
    // The same text, valid until the next call on a view of the same parse.
    QByteArrayView TextView() const;

private:
    std::string_view Attr(const char* name, bool& found) const;

    const KXXmlLiteElement* e_ = nullptr;
    KXXmlLiteContext* context_ = nullptr;
};
