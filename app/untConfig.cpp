/*
 * Reads and writes the keys of config.ini for the typed settings, one section per struct or group.
 * Every function opens its own kx::KxIniFile through Config(), so nothing carries over between
 * calls. Text travels as code page 936 bytes: readers decode with FromCp936, and writers encode
 * through NameBytes or TextBytes first, which throw kx::KxIniError before any write starts. A
 * group of keys that must be written together goes through a single WriteValues call.
 */
#include "untConfig.h"

#include "untUtility.h"

#include "kx/KxIniFile.h"
#include "kx/QtBytes.h"

#include <optional>

namespace {

constexpr const char* kInterface = "Interface";
constexpr const char* kRecentTemp = "RecentTemp";
constexpr const char* kRecentlyPrinter = "RecentlyPrinter";
constexpr const char* kColumnWidths = "DbgColWidth_PrtRec";

kx::KxIniFile Config() {
    return kx::KxIniFile(GetConfigFile());
}

// The key of a column position in [DbgColWidth_PrtRec]: index 3 gives "Col3".
QByteArray ColumnKey(int index) {
    return "Col" + QByteArray::number(index);
}

// Names and texts for writing; raise when code page 936 cannot hold them or the file could not
// keep them, before anything is written.
QByteArray NameBytes(const QString& name, bool isKey) {
    std::optional<QByteArray> b = kx::ToCp936(name);
    const QByteArray t = b ? b->trimmed() : QByteArray();
    // A name that cannot be encoded, or that is only blanks, trims to empty and is refused here. A
    // key may not hold '=' or start with '[' or ';', because in an INI line those read back as a
    // separator, a section header or a comment. The bytes returned are the untrimmed ones.
    if (t.isEmpty() || t.contains('\r') || t.contains('\n') ||
        (isKey && (t.contains('=') || t.startsWith('[') || t.startsWith(';'))))
        throw kx::KxIniError("设置项名称不正确：" + name.toStdString());
    return *b;
}

QByteArray TextBytes(const QString& text) {
    // Unlike a name, an empty text is accepted; only text that cannot be encoded or that breaks
    // the line is refused.
    std::optional<QByteArray> b = kx::ToCp936(text);
    if (!b || b->contains('\r') || b->contains('\n'))
        throw kx::KxIniError("设置项的值含有无法保存的字符：" + text.toStdString());
    return *b;
}

} // namespace

TInterfaceSettings ReadInterfaceSettings() {
    const kx::KxIniFile ini = Config();
    TInterfaceSettings s;
    // Each missing key falls back to the struct's own initializer, so an empty file gives
    // TempTreeWidth 200 and every view flag true.
    s.ViewTempTree = ini.ReadBool(kInterface, "ViewTempTree", s.ViewTempTree);
    s.TempTreeWidth = ini.ReadInteger(kInterface, "TempTreeWidth", s.TempTreeWidth);
    s.ViewToolbar = ini.ReadBool(kInterface, "ViewToolbar", s.ViewToolbar);
    s.ViewStatusbar = ini.ReadBool(kInterface, "ViewStatusbar", s.ViewStatusbar);
    return s;
}

void WriteInterfaceSettings(const TInterfaceSettings& s) {
    using V = kx::KxIniValue;
    Config().WriteValues({V::Bool(kInterface, "ViewTempTree", s.ViewTempTree),
                          V::Integer(kInterface, "TempTreeWidth", s.TempTreeWidth),
                          V::Bool(kInterface, "ViewToolbar", s.ViewToolbar),
                          V::Bool(kInterface, "ViewStatusbar", s.ViewStatusbar)});
}

QString ReadRecentTemplate() {
    // A missing key reads as the empty default and so gives an empty QString.
    return kx::FromCp936(Config().ReadString(kRecentTemp, "Name", {}));
}

void WriteRecentTemplate(const QString& fileId) {
    Config().WriteString(kRecentTemp, "Name", TextBytes(fileId));
}

QString ReadRecentPrinter() {
    return kx::FromCp936(Config().ReadString(kRecentlyPrinter, "Name", {}));
}

void WriteRecentPrinter(const QString& printer) {
    Config().WriteString(kRecentlyPrinter, "Name", TextBytes(printer));
}

TPrinterSettings ReadPrinterSettings(const QString& printer, const QString& templateFile) {
    TPrinterSettings s;
    const std::optional<QByteArray> section = kx::ToCp936(printer);
    // A printer name code page 936 cannot hold gives all defaults, because there is no section to
    // look in.
    if (!section)
        return s;
    const kx::KxIniFile ini = Config();
    s.PaperEntryMode = ini.ReadInteger(*section, "PaperEntryMode", s.PaperEntryMode);
    s.PrintExtent = ini.ReadInteger(*section, "PrintExtent", s.PrintExtent);
    s.Orientation = ini.ReadInteger(*section, "Orientation", s.Orientation);
    const std::optional<QByteArray> file = kx::ToCp936(templateFile);
    // A template path that cannot be encoded keeps the three integers just read, and the margins
    // stay "0.0".
    if (!file)
        return s;
    // The key is the template path's bytes plus a suffix: template "t1" gives "t1_LeftMargin".
    // Margins are read as text with no number check.
    s.LeftMargin = kx::FromCp936(ini.ReadString(*section, *file + "_LeftMargin", "0.0"));
    s.TopMargin = kx::FromCp936(ini.ReadString(*section, *file + "_TopMargin", "0.0"));
    return s;
}

void WritePrinterSettings(const QString& printer, const QString& templateFile, const TPrinterSettings& s) {
    // Check every name and text first, so a refusal writes nothing at all.
    const QByteArray section = NameBytes(printer, false);
    const QByteArray file = NameBytes(templateFile, true);
    const QByteArray left = TextBytes(s.LeftMargin);
    const QByteArray top = TextBytes(s.TopMargin);
    using V = kx::KxIniValue;
    // [RecentlyPrinter] Name gets the same section bytes, so ReadRecentPrinter returns this
    // printer afterwards. PrinterSettingsStored relies on that.
    Config().WriteValues({{kRecentlyPrinter, "Name", section},
                          V::Integer(section, "PaperEntryMode", s.PaperEntryMode),
                          V::Integer(section, "PrintExtent", s.PrintExtent),
                          V::Integer(section, "Orientation", s.Orientation),
                          {section, file + "_LeftMargin", left},
                          {section, file + "_TopMargin", top}});
}

bool PrinterSettingsStored(const QString& printer, const QString& templateFile, const TPrinterSettings& s) {
    // Compares what reading back would give, fallbacks included, rather than the raw file
    // contents.
    return ReadRecentPrinter() == printer && ReadPrinterSettings(printer, templateFile) == s;
}

QList<int> ReadColumnWidths(int count) {
    const kx::KxIniFile ini = Config();
    QList<int> widths;
    // Exactly count keys are read whatever the file holds, and each missing one gives 100.
    for (int i = 0; i < count; ++i)
        widths << ini.ReadInteger(kColumnWidths, ColumnKey(i), 100);
    return widths;
}

void WriteColumnWidths(const QList<int>& widths) {
    QList<kx::KxIniValue> values;
    // Only positions 0 to size-1 are written; keys at higher positions are left as they are.
    for (int i = 0; i < widths.size(); ++i)
        values.append(kx::KxIniValue::Integer(kColumnWidths, ColumnKey(i), widths[i]));
    Config().WriteValues(values);
}
