// The registry file's text: parsing, writing and editing. No Qt and no file access here: the
// fuzz target builds this file alone.
#include "kx/kxcomRegistry.h"

#include <algorithm>

namespace kxcom {

namespace {

// Only ASCII letters are lowered; bytes from 0x80 up (UTF-8) compare as they are.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Bytes are compared unsigned after lowering, and a prefix sorts first: "clsid" comes before
// "CLSID\x".
int CompareNoCase(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(Lower(a[i]));
        const auto y = static_cast<unsigned char>(Lower(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    return CompareNoCase(a, b) == 0;
}

// The file's order: lower-cased key, then lower-cased name.
int CompareEntry(std::string_view keyA, std::string_view nameA, std::string_view keyB,
                 std::string_view nameB) {
    const int k = CompareNoCase(keyA, keyB);
    return k != 0 ? k : CompareNoCase(nameA, nameB);
}

bool HasControlChar(std::string_view s) {
    // The length 4 is spelled out so the NUL is part of the set; the literal alone would stop at
    // it.
    return s.find_first_of(std::string_view("\t\r\n\0", 4)) != std::string_view::npos;
}

bool IsValidName(std::string_view name) {
    return !name.empty() && !HasControlChar(name);
}

// The key itself or a key below it.
bool IsAtOrBelow(std::string_view key, std::string_view top) {
    // With top "CLSID\{x}", "clsid\{x}\InprocServer32" is below it, but "CLSID\{x}y" is not,
    // because the next byte must be a backslash.
    if (key.size() < top.size() || !EqualNoCase(key.substr(0, top.size()), top))
        return false;
    return key.size() == top.size() || key[top.size()] == '\\';
}

} // namespace

bool IsValidRegistryKey(std::string_view key) {
    // Refusing a leading or trailing backslash and a doubled one rules out any empty name between
    // separators.
    return !key.empty() && !HasControlChar(key) && key.front() != '\\' && key.back() != '\\' &&
           key.find("\\\\") == std::string_view::npos;
}

bool IsInprocServerKey(std::string_view key) {
    // Only the last name counts, so "clsid\{x}\inprocserver32" matches, and so does a bare
    // "InprocServer32".
    const std::size_t slash = key.rfind('\\');
    return EqualNoCase(slash == std::string_view::npos ? key : key.substr(slash + 1), "InprocServer32");
}

HRESULT Registry::Parse(std::string_view text, Registry& out) {
    if (text.size() > kRegistryMaxBytes)
        return REGDB_E_READREGDB;
    // A header with no newline after it is an empty registry. A CRLF header fails, because the CR
    // stays in the compared line.
    std::size_t eol = text.find('\n');
    if (text.substr(0, eol) != kRegistryHeader)
        return REGDB_E_READREGDB;
    Registry r;
    // A trailing newline ends the loop with pos at the end, so no empty line is parsed. An empty
    // line in between has no TABs and fails.
    std::size_t pos = eol == std::string_view::npos ? text.size() : eol + 1;
    while (pos < text.size()) {
        eol = text.find('\n', pos);
        const std::string_view line = text.substr(pos, eol == std::string_view::npos ? eol : eol - pos);
        pos = eol == std::string_view::npos ? text.size() : eol + 1;
        const std::size_t tab1 = line.find('\t');
        const std::size_t tab2 = tab1 == std::string_view::npos ? tab1 : line.find('\t', tab1 + 1);
        if (tab2 == std::string_view::npos || line.find('\t', tab2 + 1) != std::string_view::npos)
            return REGDB_E_READREGDB;
        const std::string_view key = line.substr(0, tab1);
        const std::string_view name = line.substr(tab1 + 1, tab2 - tab1 - 1);
        const std::string_view value = line.substr(tab2 + 1);
        if (!IsValidRegistryKey(key) || !IsValidName(name) || HasControlChar(value))
            return REGDB_E_READREGDB;
        auto& v = r.values_;
        // The int passed to lower_bound is a dummy; the comparator measures each entry against the
        // captured key and name. Each insert lands in order, so values_ stays sorted as it is
        // built.
        const auto at = std::lower_bound(v.begin(), v.end(), 0, [&](const RegistryValue& e, int) {
            return CompareEntry(e.key, e.name, key, name) < 0;
        });
        // A later line equal to an earlier one except for case is skipped, so the first one wins.
        if (at != v.end() && CompareEntry(at->key, at->name, key, name) == 0)
            continue;
        v.insert(at, RegistryValue{std::string(key), std::string(name), std::string(value)});
    }
    // out is assigned only on success; any refusal leaves it as the caller had it.
    out = std::move(r);
    return S_OK;
}

// values_ is already in file order, and SetValue and Parse refuse TAB, CR, LF and NUL, so every
// line written parses back into the same entry.
std::string Registry::Format() const {
    std::string text(kRegistryHeader);
    text += '\n';
    for (const RegistryValue& v : values_) {
        text += v.key;
        text += '\t';
        text += v.name;
        text += '\t';
        text += v.value;
        text += '\n';
    }
    return text;
}

// Lookup ignores case: Value("clsid\{X}") finds a line stored as "CLSID\{x}".
std::optional<std::string> Registry::Value(std::string_view key, std::string_view name) const {
    const auto at = std::lower_bound(values_.begin(), values_.end(), 0, [&](const RegistryValue& e, int) {
        return CompareEntry(e.key, e.name, key, name) < 0;
    });
    if (at == values_.end() || CompareEntry(at->key, at->name, key, name) != 0)
        return std::nullopt;
    return at->value;
}

bool Registry::HasKey(std::string_view key) const {
    return std::any_of(values_.begin(), values_.end(),
                       [&](const RegistryValue& v) { return IsAtOrBelow(v.key, key); });
}

HRESULT Registry::SetValue(std::string_view key, std::string_view name, std::string_view value) {
    if (!IsValidRegistryKey(key) || !IsValidName(name) || HasControlChar(value))
        return E_INVALIDARG;
    // The default value of an InprocServer32 key must start with '/'; an empty one is refused as
    // well.
    if (name == "@" && IsInprocServerKey(key) && (value.empty() || value.front() != '/'))
        return E_ACCESSDENIED;
    const auto at = std::lower_bound(values_.begin(), values_.end(), 0, [&](const RegistryValue& e, int) {
        return CompareEntry(e.key, e.name, key, name) < 0;
    });
    // Replacing a value keeps the key and name spelled as they were first stored; only the value
    // changes.
    if (at != values_.end() && CompareEntry(at->key, at->name, key, name) == 0)
        at->value = value;
    else
        values_.insert(at, RegistryValue{std::string(key), std::string(name), std::string(value)});
    return S_OK;
}

// Only the exact key (ignoring case) counts as having values. A key with only keys below it still
// gets its own "@" line. For an InprocServer32 key the empty "@" value makes this answer
// E_ACCESSDENIED.
HRESULT Registry::CreateKey(std::string_view key) {
    if (!IsValidRegistryKey(key))
        return E_INVALIDARG;
    const bool hasValues = std::any_of(values_.begin(), values_.end(),
                                       [&](const RegistryValue& v) { return EqualNoCase(v.key, key); });
    return hasValues ? S_OK : SetValue(key, "@", "");
}

void Registry::RemoveTree(std::string_view key) {
    // Keys that merely share a prefix, such as "CLSID\{x}y" for "CLSID\{x}", are kept.
    std::erase_if(values_, [&](const RegistryValue& v) { return IsAtOrBelow(v.key, key); });
}

} // namespace kxcom
