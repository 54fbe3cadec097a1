/*
 * Builds an XML document in one std::string buffer and passes it to the sink in pieces once the
 * buffer reaches kPiece bytes. open_ is a stack of the elements whose end tags are still due, and
 * each entry notes whether its start tag still lacks its '>'. An Element handle carries its depth
 * in that stack: AppendNew closes everything deeper than the parent, and the attribute and text
 * setters throw logic_error unless their element is the deepest one and its start tag is still
 * open. Model text goes through AppendModelText, which turns code page 936 bytes into escaped
 * UTF-8 in one pass. Root must come first, and Finish last to hand over whatever is left.
 */
#include "KXXmlStreamWriter.h"

#include "kx/Cp936Table.h"
#include "kx/Utf8.h"

#include <charconv>
#include <stdexcept>

namespace {

// Flush only sends once this many bytes (1 MiB) are buffered. The constructor reserves 4096 more
// for what is appended after the threshold is crossed and before the next flush.
constexpr std::size_t kPiece = 1 << 20;

// The entity libxml2 writes for an ASCII character of an attribute value or of element text, or
// nothing for a character written as it is.
const char* AttrEntity(unsigned char c) {
    switch (c) {
    case '"':
        return "&quot;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    case '&':
        return "&amp;";
    case '\n':
        return "&#10;";
    case '\r':
        return "&#13;";
    case '\t':
        return "&#9;";
    default:
        return nullptr;
    }
}

// Element text needs no escape for quotes, tabs or line feeds, only for markup characters. A
// carriage return is written as a reference because an XML parser would otherwise normalise it to
// a line feed.
const char* TextEntity(unsigned char c) {
    switch (c) {
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    case '&':
        return "&amp;";
    case '\r':
        return "&#13;";
    default:
        return nullptr;
    }
}

// The return value of kx::WriteUtf8 is used as the number of bytes it put into the four-byte
// array.
void AppendUtf8(char16_t c, std::string& out) {
    char bytes[4];
    out.append(bytes, kx::WriteUtf8(c, bytes));
}

// Appends model text as the document's bytes, in one pass: decoded as kx::Cp936ToUtf8 decodes
// (the euro byte, pairs through the code page's table, U+FFFD for a byte that is no character),
// without the control characters KXXmlDocState::ToXml drops, escaped as libxml2 escapes.
template <const char* (*Entity)(unsigned char)> void AppendModelText(QByteArrayView cp936, std::string& out) {
    // Printable ASCII that needs no entity stays in the run and is copied by a single append in
    // flush. For "a<b", "a" is flushed at i = 1, "&lt;" follows, run becomes 2, and flush(3)
    // appends "b".
    const auto* p = reinterpret_cast<const unsigned char*>(cp936.data());
    const std::size_t n = static_cast<std::size_t>(cp936.size());
    std::size_t run = 0; // start of the ASCII copied as it is
    const auto flush = [&](std::size_t i) { out.append(reinterpret_cast<const char*>(p) + run, i - run); };
    for (std::size_t i = 0; i < n;) {
        const unsigned char b = p[i];
        if (b >= 0x20 && b < 0x80 && !Entity(b)) {
            ++i;
            continue;
        }
        flush(i);
        if (b < 0x80) {
            if (const char* entity = Entity(b))
                out += entity;
            else if (b >= 0x20 || b == '\t' || b == '\n')
                out.push_back(static_cast<char>(b));
            // Control characters other than tab and line feed are skipped when no entity exists
            // for them. In attributes, tab and line feed already got entities above. Byte 0x7F
            // passes through with the run.
            ++i; // a control character XML cannot hold is dropped
        } else if (b == 0x80) {
            AppendUtf8(u'\u20AC', out);
            ++i;
        } else {
            // A lead byte at the very end, or a pair that DecodePair maps to 0, becomes U+FFFD and
            // only one byte is consumed. The second byte is then read again on its own, so 0x81
            // 0x41 gives U+FFFD then 'A'.
            const char16_t c = i + 1 < n ? kx::cp936::DecodePair(b, p[i + 1]) : 0;
            AppendUtf8(c ? c : u'\uFFFD', out);
            i += c ? 2 : 1;
        }
        run = i;
    }
    flush(n);
}

} // namespace

KXXmlStreamWriter::KXXmlStreamWriter(std::function<void(const char*, std::size_t)> sink)
    : sink_(std::move(sink)) {
    buffer_.reserve(kPiece + 4096);
}

// Refuses a second root, and also any root after bytes have been written. The start tag is left
// without '>' so attributes can follow it at depth 1.
KXXmlStreamWriter::Element KXXmlStreamWriter::Root(const char* name) {
    if (!open_.empty() || !buffer_.empty())
        throw std::logic_error("an XML stream has one root");
    buffer_ += "<?xml version=\"1.0\"?>\n<";
    buffer_ += name;
    open_.push_back({name, true});
    return Element(this, 1);
}

KXXmlStreamWriter::Element KXXmlStreamWriter::AppendNew(Element& parent, const char* name) {
    // A handle from another writer, a null handle, or a handle whose depth is beyond the stack
    // gives a null Element, and every later call on that Element does nothing.
    if (parent.writer_ != this || parent.depth_ > open_.size())
        return {};
    // After this the parent is the last open element, so the new child's start tag comes directly
    // after the parent's content.
    CloseTo(parent.depth_);
    Open& p = open_.back();
    if (p.startTagOpen) {
        buffer_.push_back('>');
        p.startTagOpen = false;
    }
    buffer_.push_back('<');
    buffer_ += name;
    open_.push_back({name, true});
    // Flushing may split the output in the middle of this start tag. The sink only sees a byte
    // stream, so the split point does not matter.
    Flush(false);
    return Element(this, open_.size());
}

void KXXmlStreamWriter::Finish() {
    // Every open element is closed, the closing line feed is added, and the rest is sent even when
    // it is shorter than kPiece.
    CloseTo(0);
    buffer_.push_back('\n');
    Flush(true);
}

// An element that never got text or a child closes as "/>"; any other closes with its name. A root
// "Book" holding a bare "Sheet" gives "<Book><Sheet/></Book>".
void KXXmlStreamWriter::CloseTo(std::size_t depth) {
    while (open_.size() > depth) {
        const Open& e = open_.back();
        if (e.startTagOpen) {
            buffer_ += "/>";
        } else {
            buffer_ += "</";
            buffer_ += e.name;
            buffer_.push_back('>');
        }
        open_.pop_back();
    }
}

void KXXmlStreamWriter::CheckAttributesAllowed(std::size_t depth) const {
    if (depth != open_.size() || !open_.back().startTagOpen)
        throw std::logic_error("an XML element written out of order");
}

void KXXmlStreamWriter::AttrName(std::size_t depth, const char* name) {
    CheckAttributesAllowed(depth);
    buffer_.push_back(' ');
    buffer_ += name;
    buffer_ += "=\"";
}

void KXXmlStreamWriter::Flush(bool always) {
    if (buffer_.empty() || (!always && buffer_.size() < kPiece))
        return;
    sink_(buffer_.data(), buffer_.size());
    buffer_.clear();
}

bool KXXmlStreamWriter::Element::SetAttrString(const char* name, QByteArrayView value) {
    if (!writer_)
        return false;
    writer_->AttrName(depth_, name);
    AppendModelText<&AttrEntity>(value, writer_->buffer_);
    writer_->buffer_.push_back('"');
    return true;
}

// The buffer is large enough for the longest int32, "-2147483648", which is 11 characters.
bool KXXmlStreamWriter::Element::SetAttrInt(const char* name, std::int32_t value) {
    if (!writer_)
        return false;
    writer_->AttrName(depth_, name);
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    writer_->buffer_.append(digits, end);
    writer_->buffer_.push_back('"');
    return true;
}

bool KXXmlStreamWriter::Element::SetAttrBool(const char* name, bool value) {
    if (!writer_)
        return false;
    writer_->AttrName(depth_, name);
    // Bools are written as "1" or "0".
    writer_->buffer_ += value ? "1\"" : "0\"";
    return true;
}

bool KXXmlStreamWriter::Element::SetText(QByteArrayView text) {
    if (!writer_)
        return false;
    writer_->CheckAttributesAllowed(depth_);
    std::string& out = writer_->buffer_;
    // The '>' is written first. If the text then produces no bytes, because it is empty or held
    // only dropped control characters, the '>' is removed again. The element still closes as "/>"
    // and still takes attributes.
    const std::size_t before = out.size();
    out.push_back('>');
    AppendModelText<&TextEntity>(text, out);
    if (out.size() == before + 1) { // nothing left to write: the element stays empty
        out.pop_back();
        return true;
    }
    // From here on, further attribute calls on this element throw.
    writer_->open_.back().startTagOpen = false;
    return true;
}
