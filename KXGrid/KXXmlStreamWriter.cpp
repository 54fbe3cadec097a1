/*
 * Writes an XML document as a stream of UTF-8 bytes, handing them to the sink in pieces of about
 * kPiece bytes. buffer_ collects the output, and open_ is a stack of the open elements, each with
 * a flag that says whether its start tag still lacks its '>'. Root writes the declaration and
 * opens the root element. AppendNew first closes everything deeper than the parent, then opens a
 * child. An Element handle writes attributes or text only while its element is the innermost one
 * and its start tag is still open. Finish closes all open elements and flushes the remainder.
 */
#include "KXXmlStreamWriter.h"

#include "KXXmlDocState.h"

#include <charconv>
#include <stdexcept>

namespace {

// 1 << 20 = 1,048,576 bytes. Flush(false) hands nothing to the sink until the buffer reaches this
// size.
constexpr std::size_t kPiece = 1 << 20;

// What libxml2 escapes when it saves an attribute value and element text in UTF-8.
void AppendAttrValue(std::string_view utf8, std::string& out) {
    for (const char c : utf8) {
        switch (c) {
        case '"':
            out += "&quot;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '\n':
            out += "&#10;";
            break;
        case '\r':
            out += "&#13;";
            break;
        case '\t':
            out += "&#9;";
            break;
        default:
            out.push_back(c);
        }
    }
}

// Quotes need no escape in element text. CR is escaped because line-end handling on read would
// turn it into LF.
void AppendText(std::string_view utf8, std::string& out) {
    for (const char c : utf8) {
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '\r':
            out += "&#13;";
            break;
        default:
            out.push_back(c);
        }
    }
}

// Plain text needs no conversion: ASCII without the control characters XML drops.
bool IsPlain(QByteArrayView cp936) {
    for (const char c : cp936) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x80 || (u < 0x20 && u != '\t' && u != '\n' && u != '\r'))
            return false;
    }
    return true;
}

// Views the same bytes, with no copy.
std::string_view View(QByteArrayView b) {
    return {b.data(), static_cast<std::size_t>(b.size())};
}

} // namespace

KXXmlStreamWriter::KXXmlStreamWriter(std::function<void(const char*, std::size_t)> sink)
    : sink_(std::move(sink)) {
    // The extra 4096 bytes of room let the buffer pass kPiece a little before the next flush,
    // usually without growing.
    buffer_.reserve(kPiece + 4096);
}

// The root's start tag is left open ("<name") so that attributes can follow. Its handle has depth
// 1.
KXXmlStreamWriter::Element KXXmlStreamWriter::Root(const char* name) {
    if (!open_.empty() || !buffer_.empty())
        throw std::logic_error("an XML stream has one root");
    buffer_ += "<?xml version=\"1.0\"?>\n<";
    buffer_ += name;
    open_.push_back({name, true});
    return Element(this, 1);
}

KXXmlStreamWriter::Element KXXmlStreamWriter::AppendNew(Element& parent, const char* name) {
    // Returns an empty handle, whose setters return false, when the parent belongs to another
    // writer or its depth is beyond the open stack, meaning it has already been closed.
    if (parent.writer_ != this || parent.depth_ > open_.size())
        return {};
    // Closes earlier siblings and their descendants. With root, a and b open, AppendNew(root)
    // closes b, then a, so open_.back() is the parent.
    CloseTo(parent.depth_);
    Open& p = open_.back();
    if (p.startTagOpen) {
        buffer_.push_back('>');
        p.startTagOpen = false;
    }
    buffer_.push_back('<');
    buffer_ += name;
    open_.push_back({name, true});
    Flush(false);
    return Element(this, open_.size());
}

// Must be the last call. It closes every open element, so no handle can write after it.
void KXXmlStreamWriter::Finish() {
    CloseTo(0);
    buffer_.push_back('\n');
    Flush(true);
}

void KXXmlStreamWriter::CloseTo(std::size_t depth) {
    while (open_.size() > depth) {
        const Open& e = open_.back();
        // A start tag still open means the element got no child and no text, so it is written as
        // "<name/>".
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
    // Rejects a handle that is no longer innermost, and an element that already has a child or
    // text, by throwing std::logic_error.
    if (depth != open_.size() || !open_.back().startTagOpen)
        throw std::logic_error("an XML element written out of order");
}

// Writes ` name="`. The caller appends the value and the closing quote. The name itself is not
// escaped.
void KXXmlStreamWriter::AttrName(std::size_t depth, const char* name) {
    CheckAttributesAllowed(depth);
    buffer_.push_back(' ');
    buffer_ += name;
    buffer_ += "=\"";
}

void KXXmlStreamWriter::Flush(bool always) {
    // Never calls the sink with an empty buffer.
    if (buffer_.empty() || (!always && buffer_.size() < kPiece))
        return;
    sink_(buffer_.data(), buffer_.size());
    buffer_.clear();
}

bool KXXmlStreamWriter::Element::SetAttrString(const char* name, QByteArrayView value) {
    if (!writer_)
        return false;
    writer_->AttrName(depth_, name);
    // Code page 936 input. The plain fast path copies bytes straight through, and anything else
    // goes through KXXmlDocState::ToXml first.
    if (IsPlain(value))
        AppendAttrValue(View(value), writer_->buffer_);
    else
        AppendAttrValue(KXXmlDocState::ToXml(value), writer_->buffer_);
    writer_->buffer_.push_back('"');
    return true;
}

bool KXXmlStreamWriter::Element::SetAttrInt(const char* name, std::int32_t value) {
    if (!writer_)
        return false;
    writer_->AttrName(depth_, name);
    // 16 characters are enough for any 32-bit value: the longest, "-2147483648", has 11.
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
    writer_->buffer_ += value ? "1\"" : "0\"";
    return true;
}

bool KXXmlStreamWriter::Element::SetText(QByteArrayView text) {
    if (!writer_)
        return false;
    writer_->CheckAttributesAllowed(depth_);
    std::string& out = writer_->buffer_;
    const std::size_t before = out.size();
    // The '>' is written on trial. If the escaped text turns out empty, it is removed and the
    // start tag stays open, so attributes can still follow and the element closes as "<name/>".
    out.push_back('>');
    if (IsPlain(text))
        AppendText(View(text), out);
    else
        AppendText(KXXmlDocState::ToXml(text), out);
    if (out.size() == before + 1) { // nothing left to write: the element stays empty
        out.pop_back();
        return true;
    }
    // From here on the element takes no attributes and no second text, but AppendNew can still add
    // children after the text.
    writer_->open_.back().startTagOpen = false;
    return true;
}
