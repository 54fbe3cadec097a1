/*
 * Runs workbook save and load commands for a grid probe and expands ${NAME} environment references
 * in input lines. RunWorkbookCommand matches the first token, treats the remaining text as a file
 * path, and reports success as a JSON boolean. Load commands fill a scratch list and replace the
 * caller's sheets only when the loader succeeds. An unknown command yields no value.
 */
#include "gridprobe_workbook.h"

#include <QString>

#include <charconv>
#include <cstdlib>

namespace {

// On failure the caller's sheets and index stay as they were; on success current becomes 0, or -1
// for an empty workbook.
bool Replace(KXSheetList& sheets, int& current, KXSheetList& loaded, bool ok) {
    if (ok) {
        sheets = std::move(loaded);
        current = sheets.empty() ? -1 : 0;
    }
    return ok;
}

// "name=value" with a decimal value; nothing when the token is not that option.
std::optional<std::int64_t> Option(const std::string& token, const std::string& name) {
    // rfind at position 0 tests for a prefix: "max=10" matches "max", "maxx=10" does not.
    if (token.rfind(name + "=", 0) != 0)
        return std::nullopt;
    std::int64_t value = 0;
    const char* first = token.data() + name.size() + 1;
    const char* last = token.data() + token.size();
    const auto [end, ec] = std::from_chars(first, last, value);
    // Rejects an empty value or trailing characters, so "idle=5s" yields nothing.
    if (ec != std::errc() || end != last)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<QJsonValue> RunWorkbookCommand(const std::vector<std::string>& t, const std::string& rest,
                                             KXSheetList& sheets, int& current) {
    const std::string& cmd = t[0];
    const QString path = QString::fromStdString(rest);
    KXSheetList loaded;
    if (cmd == "save")
        return QJsonValue(SaveWorkbook(path, sheets));
    if (cmd == "savexml")
        return QJsonValue(SaveWorkbookXml(path, sheets));
    if (cmd == "load")
        return QJsonValue(Replace(sheets, current, loaded, LoadWorkbook(path, loaded)));
    if (cmd == "loadxml")
        return QJsonValue(Replace(sheets, current, loaded, LoadXmlFile(path, loaded)));
    if (cmd == "loadurl") {
        if (t.size() < 2)
            return QJsonValue(false);
        KXDownloadLimits limits;
        // Every token after the URL must be an idle= or max= option; any other token fails the
        // command before downloading.
        for (std::size_t i = 2; i < t.size(); ++i) {
            if (const auto idle = Option(t[i], "idle"))
                limits.idleSeconds = static_cast<std::int32_t>(*idle);
            else if (const auto max = Option(t[i], "max"))
                limits.maxBytes = *max;
            else
                return QJsonValue(false);
        }
        return QJsonValue(Replace(sheets, current, loaded,
                                  LoadFromWWWXmlFile(QString::fromStdString(t[1]), loaded, limits)));
    }
    return std::nullopt;
}

std::string ExpandEnvironment(const std::string& line) {
    std::string out;
    std::size_t i = 0;
    while (i < line.size()) {
        const std::size_t open = line.find("${", i);
        // An unclosed "${" leaves the rest of the line copied unchanged.
        const std::size_t close = open == std::string::npos ? std::string::npos : line.find('}', open + 2);
        if (close == std::string::npos) {
            out += line.substr(i);
            break;
        }
        out += line.substr(i, open - i);
        // An unset variable expands to nothing: "a${X}b" with X unset gives "ab".
        if (const char* value = std::getenv(line.substr(open + 2, close - open - 2).c_str()))
            out += value;
        i = close + 1;
    }
    return out;
}
