#pragma once
// Writes an XML document as it is made, element after element, with the bytes CXmlDocument would
// save for the same tree: the declaration <?xml version="1.0"?>, a line feed, the tree as UTF-8
// without indentation (an element without content as <Name/>), a line feed. Attribute and text
// values cross as code page 936 bytes, as CXmlNode's setters take them. Nothing of the document is
// kept: memory stays one buffer, whatever the size of the document.
//
// Elements are made in document order: a new element closes every element opened after its
// parent, and an element takes attributes only until it gets text or a child.
#include <QByteArrayView>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class KXXmlStreamWriter {
public:
    // A handle on an element; a null one (made by nothing) ignores every call, as a null
    // CXmlNode does.
    class Element {
    public:
        Element() = default;
        bool IsNull() const { return writer_ == nullptr; }
        bool SetAttrString(const char* name, QByteArrayView value);
        bool SetAttrInt(const char* name, std::int32_t value);
        bool SetAttrBool(const char* name, bool value);
        // The element's text; an element with text takes no attributes or children after it.
        bool SetText(QByteArrayView text);

    private:
        friend class KXXmlStreamWriter;
        Element(KXXmlStreamWriter* writer, std::size_t depth)
            : writer_(writer)
            , depth_(depth) {}
        KXXmlStreamWriter* writer_ = nullptr;
        std::size_t depth_ = 0; // 1 for the root
    };

    using Node = Element; // as the sheet writer names its output's elements

    // sink takes the bytes in pieces of about a megabyte; it throws to stop the writing.
    explicit KXXmlStreamWriter(std::function<void(const char*, std::size_t)> sink);

    // The declaration and the root element.
    Element Root(const char* name);
    // A new last child of parent (the root or an element still open). Names are kept by pointer:
    // string literals.
    Element AppendNew(Element& parent, const char* name);
    // Closes every open element, ends the document and hands the rest to the sink.
    void Finish();

private:
    struct Open {
        const char* name;
        bool startTagOpen; // no text or child yet: "/>" closes it
    };
    void CloseTo(std::size_t depth);
    // The element at depth must be the last opened one with its start tag still open.
    void CheckAttributesAllowed(std::size_t depth) const;
    void AttrName(std::size_t depth, const char* name);
    void Flush(bool always);

    std::function<void(const char*, std::size_t)> sink_;
    std::string buffer_;
    std::vector<Open> open_;
};
