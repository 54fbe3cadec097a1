// gridprobe: drives the grid's sheet model from commands on stdin, one per line, and prints
// one JSON line for each command that answers. For scripts and reviewers.
//
//   sheet NAME C R            new sheet (widths 80, heights 19, flags 0), made current: true/false
//   use I                     makes sheet I current
//   view W H | noview         attaches a recording view with client (0,0,W,H) / detaches it
//   fixed C R | scroll C R | colwidth C W | rowheight R H | rowflag R F | text C R TEXT
//   merge C1 R1 C2 R2 | unmerge C1 R1 C2 R2 | insertcols|insertrows|deletecols|deleterows P N
//   select C1 R1 C2 R2 FC FR
//   extend|shrink left|up|right|down C1 R1 C2 R2      [changed or result, c1, r1, c2, r2]
//   hittest X Y | rangerect C1 R1 C2 R2 | cellrect C R REG | visible REG | paintranges
//   mergerect C R ZOOM        JSON arrays
//   set SETTER C1 R1 C2 R2 ARGS...   any range setter by name (SetBold, SetBorderAll, ...)
//   addpic NAME PATH | delpic NAME | cellpic C R NAME STRETCH H V | clearpic C R   true/false
//   prt FIELD VALUE           print parameters with one field changed (Header.Content, ...)
//   dump                      the current sheet
//   dump all                  every sheet, as an array
//   save|load|savexml|loadxml PATH, loadurl URL [idle=S] [max=BYTES]   workbooks (gridprobe_workbook.h)
//   xlssave PATH              every sheet to an Excel workbook (CKXXlsExchange): true/false
//   xlsload PATH              on true the workbook's sheets replace the probe's, sheet 0 current
//   fill C1 R1 C2 R2 PATTERN  every cell's text = PATTERN with {r} and {c} replaced
//   now YYYY-MM-DD HH:MM:SS   fixes the clock
//   layout                    the sheet's pages: paper, printable area, ranges, origins, header, footer
//   printpdf OUT [FROM TO] [margins=L,T]   prints on "pdf0" (a PDF printer writing OUT)
//   preview OUT.png [zoom=P] [page=K] [client=W,H] [drag=DX,DY]   the preview, grabbed
//
// ${NAME} in a line is replaced by the environment variable NAME.
// Texts are UTF-8 with \xHH for raw bytes (and \\ for a backslash); a character code page 936
// cannot hold answers {"error":"not-cp936"} and changes nothing. A bad index answers
// {"error":"invalid-arg"}. Message boxes are answered OK and listed in the dump.
#include "AnsweringDialogService.h"
#include "CKXGridPreview.h"
#include "CKXGridPreviewDlg.h"
#include "CKXGridSheet.h"
#include "CKXXlsExchange.h"
#include "CPrintLayout.h"
#include "CPrintOption.h"
#include "KXGridDialogs.h"
#include "KXInvalidArg.h"
#include "PrtParaJson.h"
#include "RecordingView.h"
#include "gridprobe_workbook.h"

#include "kx/AtomicFile.h"
#include "kx/Clock.h"
#include "kx/Cp936.h"
#include "kx/DateText.h"
#include "kx/FontSubstitutes.h"
#include "kx/KxDialogService.h"
#include "kx/KxPrinterSystem.h"
#include "kx/QtBytes.h"

#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Answers every message box with OK and keeps its text; other dialogs are refused unless a
// command drives them.
using ProbeDialogs = kxtest::AnsweringDialogService;

// Thrown by the parsers and commands below and caught in Probe::Run, which answers {"error":
// code}; code points at a string literal, so it stays valid while the exception travels.
struct Failure {
    const char* code;
};

// ---- Parsing

std::vector<std::string> Split(const std::string& line) {
    // Splits on spaces, tabs and CRs and drops empty tokens: "text 1  2\r" gives ["text", "1",
    // "2"], and an empty or all-blank line gives no tokens, which Run treats as nothing to answer.
    std::vector<std::string> tokens;
    std::size_t i = 0;
    while (true) {
        // npos here means the rest of the line is blank, so the tokens so far are the whole
        // result.
        i = line.find_first_not_of(" \t\r", i);
        if (i == std::string::npos)
            return tokens;
        const std::size_t end = line.find_first_of(" \t\r", i);
        // When no blank follows, the token runs to the end of the line and substr takes everything
        // from i.
        tokens.push_back(line.substr(i, end == std::string::npos ? std::string::npos : end - i));
        // If end is npos, the next find_first_not_of starts at npos and returns npos, which ends
        // the loop.
        i = end;
    }
}

// What follows the first `skip` tokens, after the blanks that separate them.
std::string Rest(const std::string& line, std::size_t skip) {
    // Steps over `skip` tokens and keeps the text after them as written. Rest("text 1 2  hi", 3)
    // passes "text", "1" and "2", drops one blank and returns " hi", keeping the second blank.
    // Only spaces and tabs separate tokens here, while Split also treats CR as a blank.
    std::size_t i = 0;
    for (std::size_t t = 0; t < skip; ++t) {
        i = line.find_first_not_of(" \t", i);
        // Fewer than `skip` tokens leaves no text.
        if (i == std::string::npos)
            return {};
        i = line.find_first_of(" \t", i);
        // The last token skipped ends the line, so nothing follows it.
        if (i == std::string::npos)
            return {};
    }
    if (i < line.size())
        ++i; // one separating blank; the rest is the text as written
    std::string rest = line.substr(std::min(i, line.size()));
    // Removes trailing CRs so that lines with CR LF endings do not put a CR into cell texts or
    // paths.
    while (!rest.empty() && rest.back() == '\r')
        rest.pop_back();
    return rest;
}

// Decimal, or hexadecimal after "0x"/"0X", and the whole token must parse. The accepted range runs
// up to UINT32_MAX, and values above INT32_MAX wrap through the unsigned cast: 0xFFFFFFFF and
// 4294967295 both give -1, which lets colours be written in hex. "0x" alone is read as decimal,
// stops at the 'x', and fails.
std::int32_t Int(const std::string& s) {
    std::int64_t v = 0;
    const bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    const char* first = s.data() + (hex ? 2 : 0);
    const auto [end, ec] = std::from_chars(first, s.data() + s.size(), v, hex ? 16 : 10);
    // end must reach the end of the token, so "12a" or "1.5" is refused rather than read as 12 or
    // 1.
    if (ec != std::errc() || end != s.data() + s.size() || v < INT32_MIN || v > std::int64_t(UINT32_MAX))
        throw Failure{"bad-arguments"};
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
}

// std::from_chars in its general format: plain and exponent forms, "inf" and "nan" are read; a
// leading '+' or trailing characters fail.
double Real(const std::string& s) {
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size())
        throw Failure{"bad-arguments"};
    return v;
}

// "true" and "false", or any integer Int accepts, where non-zero is true; anything else throws
// bad-arguments through Int.
bool Bool(const std::string& s) {
    if (s == "true")
        return true;
    if (s == "false")
        return false;
    return Int(s) != 0;
}

// UTF-8 with \xHH escapes to code page 936 bytes.
QByteArray Text(const std::string& s) {
    QByteArray out;
    std::string run;
    const auto flush = [&] {
        const std::optional<std::string> bytes = kx::Utf8ToCp936(run);
        if (!bytes)
            throw Failure{"not-cp936"};
        out += kx::ToQByteArray(*bytes);
        run.clear();
    };
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '\\') {
            run += '\\';
            ++i;
        } else if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x' &&
                   std::isxdigit(static_cast<unsigned char>(s[i + 2])) &&
                   std::isxdigit(static_cast<unsigned char>(s[i + 3]))) {
            flush();
            // Two hex digits, so the value is always 0..255 and fits one byte.
            out += static_cast<char>(std::stoi(s.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            run += s[i];
        }
    }
    // Converts the last run; a text with no escapes is converted in a single call here.
    flush();
    return out;
}

// Back from code page 936 to UTF-8 for the JSON answers.
QString Utf8(const QByteArray& cp936) {
    return QString::fromStdString(kx::Cp936ToUtf8(kx::View(cp936)));
}

template <class... T> QJsonArray Ints(T... v) {
    // Widening every argument to qint64 makes each element a JSON number, whatever integer type
    // the caller passes, size_t indexes included.
    return QJsonArray{static_cast<qint64>(v)...};
}

QJsonArray RectJson(const kx::LRect& r) {
    return Ints(r.left, r.top, r.right, r.bottom);
}

QJsonArray RangeJson(const KXRANGE& r) {
    return Ints(r.Col1, r.Row1, r.Col2, r.Row2);
}

// ---- Setters by name

using Args = std::vector<std::string>;
using SetterCall = std::function<void(CKXGridSheet&, const KXRANGE&, const Args&)>;

// Name to (argument count, call) for setters that take other than one border value. Command checks
// the count before calling, so a[0]..a[count-1] always exist. The map is built once, on first use.
const std::map<std::string, std::pair<std::size_t, SetterCall>>& Setters() {
    using R = const KXRANGE&;
    using S = CKXGridSheet&;
    using A = const Args&;
    static const std::map<std::string, std::pair<std::size_t, SetterCall>> setters = {
        {"SetBgColor",
         {1, [](S s, R r, A a) { s.SetBgColor(r.Col1, r.Row1, r.Col2, r.Row2, std::uint32_t(Int(a[0]))); }}},
        {"SetFgColor",
         {1, [](S s, R r, A a) { s.SetFgColor(r.Col1, r.Row1, r.Col2, r.Row2, std::uint32_t(Int(a[0]))); }}},
        {"SetBold", {1, [](S s, R r, A a) { s.SetBold(r.Col1, r.Row1, r.Col2, r.Row2, Bool(a[0])); }}},
        {"SetItalic", {1, [](S s, R r, A a) { s.SetItalic(r.Col1, r.Row1, r.Col2, r.Row2, Bool(a[0])); }}},
        {"SetUnderline",
         {1, [](S s, R r, A a) { s.SetUnderline(r.Col1, r.Row1, r.Col2, r.Row2, Bool(a[0])); }}},
        {"SetFontSize",
         {1, [](S s, R r, A a) { s.SetFontSize(r.Col1, r.Row1, r.Col2, r.Row2, std::int16_t(Int(a[0]))); }}},
        {"SetFontName",
         {1, [](S s, R r, A a) { s.SetFontName(r.Col1, r.Row1, r.Col2, r.Row2, Text(a[0])); }}},
        {"SetHorzAlign",
         {1, [](S s, R r, A a) { s.SetHorzAlign(r.Col1, r.Row1, r.Col2, r.Row2, Int(a[0])); }}},
        {"SetVertAlign",
         {1, [](S s, R r, A a) { s.SetVertAlign(r.Col1, r.Row1, r.Col2, r.Row2, Int(a[0])); }}},
        {"SetReadOnly",
         {1, [](S s, R r, A a) { s.SetReadOnly(r.Col1, r.Row1, r.Col2, r.Row2, Bool(a[0])); }}},
        {"SetFont",
         {5,
          [](S s, R r, A a) {
              // Arguments in order: font name as Text, then three flags through Bool, then the
              // size cut to 16 bits.
              s.SetFont(r.Col1, r.Row1, r.Col2, r.Row2, Text(a[0]), Bool(a[1]), Bool(a[2]), Bool(a[3]),
                        std::int16_t(Int(a[4])));
          }}},
        {"SetNumberFmtText", {0, [](S s, R r, A) { s.SetNumberFmtText(r.Col1, r.Row1, r.Col2, r.Row2); }}},
        {"SetNumberFmtNumber",
         {5,
          [](S s, R r, A a) {
              // Five arguments in the order the setter takes them: flag, 16-bit integer, flag,
              // 16-bit integer, 16-bit integer.
              s.SetNumberFmtNumber(r.Col1, r.Row1, r.Col2, r.Row2, Bool(a[0]), std::int16_t(Int(a[1])),
                                   Bool(a[2]), std::int16_t(Int(a[3])), std::int16_t(Int(a[4])));
          }}},
        {"SetNumberFmtPercent",
         {2,
          [](S s, R r, A a) {
              // A flag, then a 16-bit integer.
              s.SetNumberFmtPercent(r.Col1, r.Row1, r.Col2, r.Row2, Bool(a[0]), std::int16_t(Int(a[1])));
          }}},
        {"SetNumberFmtDateTime",
         {1, [](S s, R r,
                A a) { s.SetNumberFmtDateTime(r.Col1, r.Row1, r.Col2, r.Row2, std::int16_t(Int(a[0]))); }}},
    };
    // All these setters take the range from the set command's four tokens.
    return setters;
}

using BorderSetter = void (CKXGridSheet::*)(std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                            std::int16_t);
// Member pointers for the border setters, which share one signature with a single 16-bit value;
// Command looks here before Setters().
const std::map<std::string, BorderSetter> kBorderSetters = {
    {"SetBorderLeft", &CKXGridSheet::SetBorderLeft},
    {"SetBorderTop", &CKXGridSheet::SetBorderTop},
    {"SetBorderRight", &CKXGridSheet::SetBorderRight},
    {"SetBorderBottom", &CKXGridSheet::SetBorderBottom},
    {"SetBorderAll", &CKXGridSheet::SetBorderAll},
    {"SetBorderInsideAll", &CKXGridSheet::SetBorderInsideAll},
    {"SetBorderInsideVert", &CKXGridSheet::SetBorderInsideVert},
    {"SetBorderInsideHorz", &CKXGridSheet::SetBorderInsideHorz},
};

// ---- Print parameters by field name

void SetHeaderFooterField(PRTHEADERFOOTER& hf, const std::string& field, const std::string& value) {
    // Dotted field names such as Header.FontSize arrive here after the dot. Integers go through
    // Int, flags through Bool and texts through Text, so they accept the same forms as every other
    // command.
    if (field == "Content")
        hf.Content = Text(value);
    else if (field == "FontName")
        hf.FontName = Text(value);
    else if (field == "Align")
        hf.Align = Int(value);
    else if (field == "FontSize")
        hf.FontSize = Int(value);
    else if (field == "FontBold")
        hf.FontBold = Bool(value);
    else if (field == "FontItalic")
        hf.FontItalic = Bool(value);
    else if (field == "Underline")
        hf.Underline = Bool(value);
    else if (field == "StrikeOut")
        hf.StrikeOut = Bool(value);
    else
        throw Failure{"unknown-field"};
}

// The tables are rebuilt on each call; a name found in neither, and not PaperCode, throws
// unknown-field.
void SetPrtField(PRTPARA& p, const std::string& field, const std::string& value) {
    const std::map<std::string, std::int32_t PRTPARA::*> ints = {
        {"PaperOrientation", &PRTPARA::PaperOrientation},
        {"Width", &PRTPARA::Width},
        {"Height", &PRTPARA::Height},
        {"Left", &PRTPARA::Left},
        {"Top", &PRTPARA::Top},
        {"Right", &PRTPARA::Right},
        {"Bottom", &PRTPARA::Bottom},
        {"PaperHeaderPos", &PRTPARA::PaperHeaderPos},
        {"PaperFooterPos", &PRTPARA::PaperFooterPos},
        {"ZoomScale", &PRTPARA::ZoomScale},
        {"TopTitleRowCount", &PRTPARA::TopTitleRowCount},
        {"LeftTitleColCount", &PRTPARA::LeftTitleColCount},
        {"BottomTitleRowCount", &PRTPARA::BottomTitleRowCount},
        {"PrintOrder", &PRTPARA::PrintOrder},
    };
    const std::map<std::string, bool PRTPARA::*> bools = {
        {"HorzCenter", &PRTPARA::HorzCenter},
        {"VertCenter", &PRTPARA::VertCenter},
        {"AdjustOnePage", &PRTPARA::AdjustOnePage},
    };
    // A dotted name goes to the header or footer, and each accepts two spellings. Any other prefix
    // is refused rather than read as a top-level field.
    const std::size_t dot = field.find('.');
    if (dot != std::string::npos) {
        const std::string part = field.substr(0, dot);
        if (part == "Header" || part == "PaperHeader")
            return SetHeaderFooterField(p.PaperHeader, field.substr(dot + 1), value);
        if (part == "Footer" || part == "PaperFooter")
            return SetHeaderFooterField(p.PaperFooter, field.substr(dot + 1), value);
        throw Failure{"unknown-field"};
    }
    // PaperCode has its own branch because it is 16 bits wide and cannot share the int32
    // member-pointer table.
    if (field == "PaperCode")
        p.PaperCode = static_cast<std::int16_t>(Int(value));
    else if (const auto i = ints.find(field); i != ints.end())
        p.*(i->second) = Int(value);
    else if (const auto b = bools.find(field); b != bools.end())
        p.*(b->second) = Bool(value);
    else
        throw Failure{"unknown-field"};
}

// ---- The dump

QJsonObject StyleJson(const CKXGeneralStyle& s) {
    // The font name is given as UTF-8 and as hex, so raw bytes set with \xHH escapes still show
    // exactly.
    return {{"count", s.RefCount},
            {"FontName", Utf8(s.FontName)},
            {"FontNameHex", QString::fromLatin1(s.FontName.toHex())},
            {"FontSize", s.FontSize},
            {"Bold", s.Bold},
            {"Italic", s.Italic},
            {"Underline", s.Underline},
            {"StrikeOut", s.StrikeOut},
            {"HorzAlign", s.HorzAlign},
            {"VertAlign", s.VertAlign},
            {"LeftBorder", s.LeftBorder},
            {"TopBorder", s.TopBorder},
            {"RightBorder", s.RightBorder},
            {"BottomBorder", s.BottomBorder},
            {"BgColor", qint64(s.BgColor)},
            {"FgColor", qint64(s.FgColor)},
            {"ReadOnly", s.ReadOnly}};
}

QJsonObject FormatJson(const CKXDataShowStyle& f) {
    // Count is the reference count, so a dump shows how many cells share the format.
    return {{"count", f.RefCount},
            {"ShowFormat", f.ShowFormat},
            {"HideZero", f.Number.HideZero},
            {"DecimalWidth", f.Number.DecimalWidth},
            {"ThousandSplit", f.Number.ThousandSplit},
            {"NegativeFmt", f.Number.NegativeFmt},
            {"CurSymbol", f.Number.CurSymbol},
            {"PercentHideZero", f.Percent.HideZero},
            {"PercentDecimalWidth", f.Percent.DecimalWidth},
            {"DataTimeFormat", f.DataTimeFormat}};
}

// Lists [index, value] for each entry that differs from the default: widths {80, 60, 80} with
// default 80 give [[1, 60]].
QJsonArray NonDefault(const std::vector<std::int32_t>& values, std::int32_t byDefault) {
    QJsonArray out;
    for (std::size_t i = 0; i < values.size(); ++i)
        if (values[i] != byDefault)
            out.append(Ints(i, values[i]));
    return out;
}

// One sheet as a JSON object. The view block appears only while the sheet has an owner window; the
// events and the message list come from the probe's shared view and dialog service.
QJsonObject Dump(const CKXGridSheet& s, const RecordingView& view, const ProbeDialogs& dialogs) {
    QJsonArray merges;
    for (const KXRANGE& m : s.MergeCellList())
        merges.append(RangeJson(m));
    QJsonArray styles, formats, pictures, cells, events;
    for (std::int32_t i = 0; i < s.StyleList().Count(); ++i)
        styles.append(StyleJson(s.StyleList().At(i)));
    for (std::int32_t i = 0; i < s.NumberShowStyleList().Count(); ++i)
        formats.append(FormatJson(s.NumberShowStyleList().At(i)));
    for (std::int32_t i = 0; i < s.PictureCount(); ++i) {
        const CKXPicture& p = *s.GetPicture(i);
        pictures.append(QJsonObject{
            {"name", Utf8(p.name)},
            {"size", p.size()},
            {"sha256",
             QString::fromLatin1(QCryptographicHash::hash(p.data(), QCryptographicHash::Sha256).toHex())},
            {"image",
             p.image().isNull() ? QJsonValue() : QJsonValue(Ints(p.image().width(), p.image().height()))},
            {"natural", Ints(p.NaturalSize().width(), p.NaturalSize().height())},
            {"metafile", p.IsMetafile()}});
    }
    for (std::int32_t r = 0; r < s.RowCount(); ++r) {
        for (std::int32_t c = 0; c < s.ColCount(); ++c) {
            const KXGRIDCELL& cell = s.GetCell(c, r);
            // Cells with no text, style, format or picture are skipped, which keeps dumps of large
            // sheets short.
            if (!cell.Text && !cell.GeneralShowStyle && !cell.NumberShowStyle && !cell.PicIndex)
                continue;
            const QByteArray text = s.GetCellText(c, r);
            cells.append(QJsonObject{{"c", c},
                                     {"r", r},
                                     {"text", Utf8(text)},
                                     {"hex", QString::fromLatin1(text.toHex())},
                                     {"style", s.StyleList().PositionOf(cell.GeneralShowStyle)},
                                     {"format", s.NumberShowStyleList().PositionOf(cell.NumberShowStyle)},
                                     {"pic", cell.PicIndex},
                                     {"flags", cell.Flags}});
        }
    }
    // Each recorded view event is six integers.
    for (const RecordingView::Event& e : view.events)
        events.append(Ints(e[0], e[1], e[2], e[3], e[4], e[5]));
    return {{"name", Utf8(s.SheetName)},
            {"nameHex", QString::fromLatin1(s.SheetName.toHex())},
            {"cols", s.ColCount()},
            {"rows", s.RowCount()},
            {"fixed", Ints(s.FixedColCount(), s.FixedRowCount())},
            {"scroll", Ints(s.ScrollCol, s.ScrollRow)},
            {"select", RangeJson(s.GetSelection())},
            {"focus", Ints(s.GetFocusCell().Col, s.GetFocusCell().Row)},
            {"merges", merges},
            {"widths", NonDefault(s.ColWidthList(), s.DefaultColWidth)},
            {"heights", NonDefault(s.RowHeightList(), s.DefaultRowHeight)},
            {"flags", NonDefault(s.RowFlagList(), s.DefaultRowFlag)},
            {"styles", styles},
            {"formats", formats},
            {"pictures", pictures},
            {"cells", cells},
            {"prt", PrtParaJson(s.GetPrtPara(), &Utf8)},
            {"view", s.OwnerWnd() ? QJsonValue(QJsonObject{{"relayouts", view.relayouts},
                                                           {"invalidations", view.Repaints()},
                                                           {"updates", view.updates}})
                                  : QJsonValue()},
            {"events", events},
            {"messages", QJsonArray::fromStringList(dialogs.Messages)}};
}

// ---- Printing: fill, now, layout, printpdf, preview

class PrintCommands {
public:
    // Keeps a reference to the probe's dialog service so it can drive the print and preview
    // dialogs, and owns the fixed clock set by "now".
    explicit PrintCommands(ProbeDialogs& dialogs)
        : dialogs_(dialogs) {}

    static bool Handles(const std::string& cmd) {
        return cmd == "fill" || cmd == "now" || cmd == "layout" || cmd == "printpdf" || cmd == "preview";
    }

    // Expects t[0] to be one that Handles accepts: anything other than fill, now, layout or
    // printpdf is run as preview.
    std::optional<QJsonValue> Run(CKXGridSheet& s, const std::string& line,
                                  const std::vector<std::string>& t) {
        const std::string& cmd = t[0];
        if (cmd == "fill") {
            if (t.size() < 6)
                throw Failure{"bad-arguments"};
            // The pattern is the rest of the line after five tokens, so it may contain blanks.
            Fill(s, Int(t[1]), Int(t[2]), Int(t[3]), Int(t[4]), Rest(line, 5));
            return std::nullopt;
        }
        if (cmd == "now") {
            if (t.size() != 3)
                throw Failure{"bad-arguments"};
            int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
            // Joins the date and time tokens for one sscanf. Only the date is checked with
            // IsValidDate; the time fields are passed on as read.
            if (std::sscanf((t[1] + " " + t[2]).c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &sec) !=
                    6 ||
                !kx::IsValidDate(y, mo, d))
                throw Failure{"bad-arguments"};
            // The old clock is destroyed before the new one is built, so at most one fixed clock
            // exists at a time.
            clock_.reset();
            clock_ = std::make_unique<kx::FixedClock>(kx::EncodeDateTime(y, mo, d, h, mi, sec));
            return std::nullopt;
        }
        if (cmd == "layout")
            return Layout(s);
        if (cmd == "printpdf")
            return PrintPdf(s, t);
        return Preview(s, t);
    }

private:
    static void Fill(CKXGridSheet& s, std::int32_t c1, std::int32_t r1, std::int32_t c2, std::int32_t r2,
                     const std::string& pattern) {
        // Rows outer, columns inner; an empty range (c1 > c2 or r1 > r2) sets nothing.
        for (std::int32_t r = r1; r <= r2; ++r) {
            for (std::int32_t c = c1; c <= c2; ++c) {
                // Placeholders are replaced after encoding, since braces and digits are the same
                // bytes in code page 936: pattern "R{r}C{c}" at column 2, row 5 gives "R5C2".
                QByteArray text = Text(pattern);
                text.replace("{r}", QByteArray::number(r)).replace("{c}", QByteArray::number(c));
                s.SetCellText(c, r, text);
            }
        }
    }

    // Each page range as [first, last].
    static QJsonArray Ranges(const std::vector<KXPageRange>& ranges) {
        QJsonArray out;
        for (const KXPageRange& r : ranges)
            out.append(Ints(r.first, r.last));
        return out;
    }

    static QJsonArray BoxJson(const KXHeaderFooterBox& b) {
        // The header or footer box as [pixelSize, left, top, right, bottom].
        return Ints(b.pixelSize, b.rect.left, b.rect.top, b.rect.right, b.rect.bottom);
    }

    // Paginates the sheet afresh and reports each page's cell and origin, along with the column
    // and row ranges, the paper and printable sizes, and the header and footer boxes.
    static QJsonObject Layout(CKXGridSheet& s) {
        CPrintLayout layout;
        layout.Paginate(s);
        QJsonArray pages;
        for (std::int32_t i = 0; i < layout.GetPageCount(); ++i) {
            const KXPageCell cell = layout.PageCell(i);
            const QPoint origin = layout.PageOrigin(i);
            pages.append(Ints(cell.col, cell.row, origin.x(), origin.y()));
        }
        return {{"paper", Ints(layout.GetPaperWidth(), layout.GetPaperHeight())},
                {"printable", Ints(layout.PrintableWidth(), layout.PrintableHeight())},
                {"cols", Ranges(layout.ColPages())},
                {"rows", Ranges(layout.RowPages())},
                {"pages", pages},
                {"header", BoxJson(layout.HeaderBox())},
                {"footer", BoxJson(layout.FooterBox())}};
    }

    // KEY=A,B as two integers.
    static std::optional<std::pair<int, int>> Pair(const std::string& arg, const char* key) {
        // "margins=10,20" gives (10, 20) and "zoom=150" gives (150, 0); the key must start the
        // token, because rfind at position 0 only matches a prefix. An argument with another key
        // gives nullopt, and a bad number throws bad-arguments.
        const std::string prefix = std::string(key) + "=";
        if (arg.rfind(prefix, 0) != 0)
            return std::nullopt;
        const std::string rest = arg.substr(prefix.size());
        const std::size_t comma = rest.find(',');
        if (comma == std::string::npos)
            return std::pair(Int(rest), 0);
        return std::pair(Int(rest.substr(0, comma)), Int(rest.substr(comma + 1)));
    }

    // Prints through a single PDF printer installed only for this call, answering the print
    // options dialog from inside it.
    QJsonObject PrintPdf(CKXGridSheet& s, const std::vector<std::string>& t) {
        if (t.size() < 2)
            throw Failure{"bad-arguments"};
        kx::PdfPrinter printer;
        printer.name = QStringLiteral("pdf0");
        printer.outputPath = QString::fromStdString(t[1]);
        std::vector<std::string> range;
        // Any token that is not margins=… counts toward the page range, which must be two tokens
        // or none.
        for (std::size_t i = 2; i < t.size(); ++i) {
            if (const auto m = Pair(t[i], "margins"))
                printer.margins = QMarginsF(m->first, m->second, 0, 0);
            else
                range.push_back(t[i]);
        }
        if (!range.empty() && range.size() != 2)
            throw Failure{"bad-arguments"};
        kx::PdfPrinterSystem printers({printer});
        kx::ScopedPrinterSystem scope(printers);
        // Messages raised during printing come after this count; any new one means the print was
        // refused and is reported instead of the outcome.
        const qsizetype before = dialogs_.Messages.size();
        int answer = 0;
        // Dialogs other than the print options are answered 2. The range fields are filled only
        // when FROM and TO were given; then OK is clicked.
        dialogs_.OnExec = [&](QDialog& dlg) {
            auto* options = qobject_cast<CPrintOption*>(&dlg);
            if (!options)
                return 2;
            if (!range.empty()) {
                options->rbRange->setChecked(true);
                options->edtFrom->setText(QString::fromStdString(range[0]));
                options->edtTo->setText(QString::fromStdString(range[1]));
            }
            options->btnOk->click();
            // A refusal leaves the dialog open: cancel it.
            answer = options->result() == 1 ? 1 : 2;
            return answer;
        };
        PrintWin(s, nullptr);
        // The handler captures locals of this call, so it is removed before they go out of scope.
        dialogs_.OnExec = nullptr;
        if (dialogs_.Messages.size() > before)
            return {{"printed", false}, {"message", dialogs_.Messages.last()}};
        // True only when the options dialog was accepted and no message was shown.
        return {{"printed", answer == 1}};
    }

    static QJsonValue BarJson(const QScrollBar* bar) {
        // A disabled bar answers null; otherwise [value, maximum, pageStep].
        if (!bar->isEnabled())
            return QJsonValue();
        return Ints(bar->value(), bar->maximum(), bar->pageStep());
    }

    // Unlike printpdf, an unknown option here throws bad-arguments. The viewport defaults to 1000
    // x 700 when client= is not given.
    QJsonObject Preview(CKXGridSheet& s, const std::vector<std::string>& t) {
        if (t.size() < 2)
            throw Failure{"bad-arguments"};
        const QString out = QString::fromStdString(t[1]);
        std::optional<int> zoom, page;
        QSize client(1000, 700);
        std::optional<QPoint> drag;
        for (std::size_t i = 2; i < t.size(); ++i) {
            if (const auto z = Pair(t[i], "zoom"))
                zoom = z->first;
            else if (const auto p = Pair(t[i], "page"))
                page = p->first;
            else if (const auto c = Pair(t[i], "client"))
                client = QSize(c->first, c->second);
            else if (const auto d = Pair(t[i], "drag"))
                drag = QPoint(d->first, d->second);
            else
                throw Failure{"bad-arguments"};
        }
        QJsonObject answer;
        // Inside the dialog's exec: show it, apply zoom and page, size it, optionally drag, grab
        // it to the file and record the page text, offset and scroll bars.
        dialogs_.OnExec = [&](QDialog& dlg) {
            auto* preview = qobject_cast<CKXGridPreviewDlg*>(&dlg);
            if (!preview)
                return 2;
            preview->show();
            QApplication::processEvents();
            if (zoom) {
                // A zoom that matches a preset such as "150%" is chosen in the combo box, as a
                // user would; any other value is set directly as a fraction, e.g. 37 becomes 0.37.
                const int index = preview->cboxZoom->findText(QStringLiteral("%1%").arg(*zoom));
                if (index >= 0)
                    preview->cboxZoom->setCurrentIndex(index);
                else
                    preview->preview->SetZoom(*zoom / 100.0);
            }
            if (page)
                preview->ShowPage(*page - 1);
            // The window maximises itself when first shown; then it takes the size asked for.
            preview->setWindowState(Qt::WindowNoState);
            // Grows or shrinks the window by the difference between the wanted and the actual
            // viewport size: a 900 x 600 viewport with client=1000,700 makes the window 100 pixels
            // wider and taller.
            preview->resize(preview->size() + client - preview->preview->viewport()->size());
            QApplication::processEvents();
            QWidget* viewport = preview->preview->viewport();
            if (drag) {
                // The drag is a press at the viewport centre, one move by (DX, DY) and a release
                // there, sent straight to the viewport.
                const QPointF centre = QRectF(viewport->rect()).center();
                const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
                    QMouseEvent e(type, at, viewport->mapToGlobal(at), Qt::LeftButton, buttons,
                                  Qt::NoModifier);
                    QApplication::sendEvent(viewport, &e);
                };
                send(QEvent::MouseButtonPress, centre, Qt::LeftButton);
                send(QEvent::MouseMove, centre + QPointF(*drag), Qt::LeftButton);
                send(QEvent::MouseButtonRelease, centre + QPointF(*drag), Qt::NoButton);
            }
            // Lets the drag's repaint happen before the grab.
            QApplication::processEvents();
            // The result of save is not checked, so the answer does not show whether the PNG was
            // written.
            preview->grab().save(out);
            const QPoint offset = preview->preview->Offset();
            answer = QJsonObject{{"page", preview->edtPage->text()},
                                 {"offset", Ints(offset.x(), offset.y())},
                                 {"hbar", BarJson(preview->preview->horizontalScrollBar())},
                                 {"vbar", BarJson(preview->preview->verticalScrollBar())}};
            // Answering 2 closes the preview without accepting it.
            return 2;
        };
        PrtPreviewWin(s, nullptr);
        dialogs_.OnExec = nullptr;
        // Empty when no preview dialog was executed.
        return answer;
    }

    ProbeDialogs& dialogs_;
    std::unique_ptr<kx::FixedClock> clock_;
};

// ---- The probe

class Probe {
public:
    // scope_ is declared after dialogs_, so it installs a fully built answering service, which
    // stays in effect for the probe's lifetime.
    Probe()
        : scope_(dialogs_)
        , print_(dialogs_) {}
    // Detaches every sheet so that none keeps pointing at view_ while the members are destroyed.
    ~Probe() {
        for (auto& s : sheets_)
            s->SetOwnerWnd(nullptr);
    }

    // The answer to one line, or nothing.
    std::optional<QJsonValue> Run(const std::string& rawLine) {
        // Variables are expanded before splitting, so one variable can supply several tokens.
        const std::string line = ExpandEnvironment(rawLine);
        const std::vector<std::string> t = Split(line);
        // Blank lines and lines whose first token starts with '#' give no answer.
        if (t.empty() || t[0][0] == '#')
            return std::nullopt;
        // Failure, KXInvalidArg and bad_alloc become error objects and the probe goes on with the
        // next line; any other exception is not caught here.
        try {
            return Command(line, t);
        } catch (const Failure& f) {
            return QJsonObject{{"error", f.code}};
        } catch (const KXInvalidArg&) {
            return QJsonObject{{"error", "invalid-arg"}};
        } catch (const std::bad_alloc&) {
            return QJsonObject{{"error", "no-memory"}};
        }
    }

private:
    // current_ stays -1 until a sheet is made or loaded, so commands that need a sheet answer
    // no-sheet.
    CKXGridSheet& Current() {
        if (current_ < 0)
            throw Failure{"no-sheet"};
        return *sheets_[static_cast<std::size_t>(current_)];
    }

    // Exactly `count` arguments after the command word.
    static void Need(const std::vector<std::string>& t, std::size_t count) {
        if (t.size() != count + 1)
            throw Failure{"bad-arguments"};
    }
    // Four tokens from position at, in the order C1 R1 C2 R2.
    static KXRANGE Range(const std::vector<std::string>& t, std::size_t at) {
        return {Int(t[at]), Int(t[at + 1]), Int(t[at + 2]), Int(t[at + 3])};
    }

    std::optional<QJsonValue> Command(const std::string& line, const std::vector<std::string>& t) {
        const std::string& cmd = t[0];
        // Invalid sizes answer false. A name that code page 936 cannot hold throws Failure, which
        // is not caught here and answers {"error":"not-cp936"}.
        if (cmd == "sheet") {
            Need(t, 3);
            try {
                sheets_.push_back(
                    std::make_shared<CKXGridSheet>(Text(t[1]), Int(t[2]), Int(t[3]), 80, 19, 0));
            } catch (const KXInvalidArg&) {
                return QJsonValue(false);
            }
            // The new sheet becomes current.
            current_ = static_cast<int>(sheets_.size()) - 1;
            return QJsonValue(true);
        }
        if (cmd == "use") {
            Need(t, 1);
            const std::int32_t i = Int(t[1]);
            // Out-of-range index answers invalid-arg, like any bad index in a sheet call.
            if (i < 0 || i >= static_cast<std::int32_t>(sheets_.size()))
                throw KXInvalidArg("no such sheet");
            current_ = i;
            return std::nullopt;
        }
        // Workbook commands run before a current sheet is required, so a workbook can be loaded
        // into an empty probe.
        if (std::optional<QJsonValue> answer = RunWorkbookCommand(t, Rest(line, 1), sheets_, current_))
            return answer;
        // "dump all" is handled before Current(), so with no sheets it answers [] rather than
        // no-sheet.
        if (cmd == "dump" && t.size() == 2 && t[1] == "all") {
            QJsonArray all;
            for (const auto& sheet : sheets_)
                all.append(Dump(*sheet, view_, dialogs_));
            return all;
        }
        // ---- Excel exchange
        if (cmd == "xlssave" || cmd == "xlsload") {
            if (t.size() < 2)
                throw Failure{"bad-arguments"};
            // The path is the rest of the line, so it may contain blanks.
            return QJsonValue(Xls(cmd == "xlssave", QString::fromStdString(Rest(line, 1))));
        }
        // ---- end of the Excel exchange
        CKXGridSheet& s = Current();
        // Print commands work on the current sheet.
        if (PrintCommands::Handles(cmd))
            return print_.Run(s, line, t);
        if (cmd == "view") {
            Need(t, 2);
            // One recording view serves all sheets: attaching it to the current sheet first
            // detaches any other sheet, so at most one sheet owns it.
            view_.client = {0, 0, Int(t[1]), Int(t[2])};
            for (auto& other : sheets_)
                if (other->OwnerWnd() == &view_)
                    other->SetOwnerWnd(nullptr);
            s.SetOwnerWnd(&view_);
        } else if (cmd == "noview") {
            s.SetOwnerWnd(nullptr);
        } else if (cmd == "fixed") {
            Need(t, 2);
            s.SetFixedColRow(Int(t[1]), Int(t[2]));
        } else if (cmd == "scroll") {
            Need(t, 2);
            // Scroll positions are stored as given, without range checks.
            s.ScrollCol = Int(t[1]);
            s.ScrollRow = Int(t[2]);
        } else if (cmd == "colwidth") {
            Need(t, 2);
            s.SetColWidth(Int(t[1]), Int(t[2]));
        } else if (cmd == "rowheight") {
            Need(t, 2);
            s.SetRowHeight(Int(t[1]), Int(t[2]));
        } else if (cmd == "rowflag") {
            Need(t, 2);
            s.SetRowFlag(Int(t[1]), Int(t[2]));
        } else if (cmd == "text") {
            if (t.size() < 3)
                throw Failure{"bad-arguments"};
            const std::int32_t c = Int(t[1]), r = Int(t[2]);
            // The text is everything after the third token, blanks included: "text 0 0 a  b" sets
            // "a  b"; with no text the cell is set to empty.
            s.SetCellText(c, r, Text(Rest(line, 3)));
        } else if (cmd == "merge" || cmd == "unmerge") {
            Need(t, 4);
            const KXRANGE r = Range(t, 1);
            cmd == "merge" ? s.MergeCells(r.Col1, r.Row1, r.Col2, r.Row2)
                           : s.UnMergeCells(r.Col1, r.Row1, r.Col2, r.Row2);
        } else if (cmd == "insertcols" || cmd == "insertrows" || cmd == "deletecols" || cmd == "deleterows") {
            Need(t, 2);
            // The command was matched against these four names just above, so at() always finds
            // it.
            const std::map<std::string, void (CKXGridSheet::*)(std::int32_t, std::int32_t)> calls = {
                {"insertcols", &CKXGridSheet::InsertCols},
                {"insertrows", &CKXGridSheet::InsertRows},
                {"deletecols", &CKXGridSheet::DeleteCols},
                {"deleterows", &CKXGridSheet::DeleteRows}};
            (s.*calls.at(cmd))(Int(t[1]), Int(t[2]));
        } else if (cmd == "select") {
            Need(t, 6);
            s.SetSelection(Int(t[1]), Int(t[2]), Int(t[3]), Int(t[4]), Int(t[5]), Int(t[6]));
        } else if (cmd == "extend" || cmd == "shrink") {
            Need(t, 5);
            // The range is tokens 2..5 after the direction. extend reports whether the range
            // changed, while shrink reports what the sheet method returns; either way the answer
            // ends with the resulting range.
            KXRANGE r = Range(t, 2);
            const KXRANGE before = r;
            bool result = false;
            const std::string& dir = t[1];
            if (cmd == "extend") {
                if (dir == "left")
                    s.ExtendSelLeft(r);
                else if (dir == "up")
                    s.ExtendSelUp(r);
                else if (dir == "right")
                    s.ExtendSelRight(r);
                else if (dir == "down")
                    s.ExtendSelDown(r);
                else
                    throw Failure{"bad-arguments"};
                result = !(r == before);
            } else {
                if (dir == "left")
                    result = s.ShrinkSelLeft(r);
                else if (dir == "up")
                    result = s.ShrinkSelUp(r);
                else if (dir == "right")
                    result = s.ShrinkSelRight(r);
                else if (dir == "down")
                    result = s.ShrinkSelDown(r);
                else
                    throw Failure{"bad-arguments"};
            }
            return QJsonArray{result, r.Col1, r.Row1, r.Col2, r.Row2};
        } else if (cmd == "hittest") {
            Need(t, 2);
            const auto [c, r] = s.HitTest(Int(t[1]), Int(t[2]));
            return Ints(c, r);
        } else if (cmd == "rangerect") {
            Need(t, 4);
            return RectJson(s.GetRangeClientRect(Range(t, 1)));
        } else if (cmd == "cellrect") {
            Need(t, 3);
            return RectJson(s.GetCellRect(Int(t[1]), Int(t[2]), Int(t[3])));
        } else if (cmd == "visible") {
            Need(t, 1);
            return RangeJson(s.GetVisibleRange(Int(t[1])));
        } else if (cmd == "paintranges") {
            // With exactly four arguments they form the rectangle; with any other count the
            // owner's client rectangle is used, or an empty one when no view is attached.
            const kx::LRect rect = t.size() == 5 ? kx::LRect{Int(t[1]), Int(t[2]), Int(t[3]), Int(t[4])}
                                                 : (s.OwnerWnd() ? s.OwnerWnd()->ClientRect() : kx::LRect{});
            const KXPAINTRANGES p = s.GetPaintRanges(rect);
            return Ints(p.FixedCol1, p.FixedCol2, p.FixedRow1, p.FixedRow2, p.ScrollCol1, p.ScrollCol2,
                        p.ScrollRow1, p.ScrollRow2);
        } else if (cmd == "mergerect") {
            Need(t, 3);
            // The zoom is a real number, so inf and nan can be given.
            const KXMERGECELLRECT m = s.GetMergeCellRect(Int(t[1]), Int(t[2]), Real(t[3]));
            return Ints(m.Cells.Col1, m.Cells.Row1, m.Cells.Col2, m.Cells.Row2, m.OffsetX, m.OffsetY, m.Width,
                        m.Height);
        } else if (cmd == "set") {
            // SETTER, four range tokens, then the setter's own arguments.
            if (t.size() < 6)
                throw Failure{"bad-arguments"};
            const KXRANGE r = Range(t, 2);
            // Arguments after the range; their count must match what the chosen setter takes.
            const Args args(t.begin() + 6, t.end());
            if (const auto b = kBorderSetters.find(t[1]); b != kBorderSetters.end()) {
                if (args.size() != 1)
                    throw Failure{"bad-arguments"};
                (s.*(b->second))(r.Col1, r.Row1, r.Col2, r.Row2, static_cast<std::int16_t>(Int(args[0])));
            } else if (const auto i = Setters().find(t[1]); i != Setters().end()) {
                if (args.size() != i->second.first)
                    throw Failure{"bad-arguments"};
                i->second.second(s, r, args);
            } else {
                throw Failure{"unknown-setter"};
            }
        } else if (cmd == "addpic") {
            if (t.size() < 3)
                throw Failure{"bad-arguments"};
            return QJsonValue(s.AddPic(Text(t[1]), QString::fromStdString(Rest(line, 2))));
        } else if (cmd == "delpic") {
            Need(t, 1);
            return QJsonValue(s.DelPic(Text(t[1])));
        } else if (cmd == "cellpic") {
            Need(t, 6);
            return QJsonValue(s.SetCellPic(Int(t[1]), Int(t[2]), Text(t[3]), Bool(t[4]),
                                           static_cast<std::int16_t>(Int(t[5])),
                                           static_cast<std::int16_t>(Int(t[6]))));
        } else if (cmd == "clearpic") {
            Need(t, 2);
            s.ClearCellPic(Int(t[1]), Int(t[2]));
            return QJsonValue(true);
        } else if (cmd == "prt") {
            if (t.size() < 2)
                throw Failure{"bad-arguments"};
            // The fields are changed on a copy and stored only after SetPrtField returns, so an
            // unknown field or bad value leaves the sheet's parameters unchanged.
            PRTPARA p = s.GetPrtPara();
            SetPrtField(p, t[1], Rest(line, 2));
            s.SetPrtPara(p);
        } else if (cmd == "dump") {
            return Dump(s, view_, dialogs_);
        } else {
            throw Failure{"unknown-command"};
        }
        return std::nullopt;
    }

    // The library is the one beside this program, as the control finds its own.
    bool Xls(bool save, const QString& path) {
        // Every sheet in probe order is saved, not only the current one.
        if (save) {
            std::vector<const CKXGridSheet*> list;
            for (const auto& sheet : sheets_)
                list.push_back(sheet.get());
            return CKXXlsExchange::SaveSheets(list, path);
        }
        std::vector<std::unique_ptr<CKXGridSheet>> loaded;
        // A failed load leaves the probe's sheets and current index unchanged.
        if (!CKXXlsExchange::LoadSheets(path, loaded))
            return false;
        // The old sheets are detached before they are replaced; the view is not attached to the
        // loaded ones.
        for (const auto& sheet : sheets_)
            sheet->SetOwnerWnd(nullptr);
        sheets_.assign(std::make_move_iterator(loaded.begin()), std::make_move_iterator(loaded.end()));
        // A workbook with no sheets leaves no current sheet.
        current_ = sheets_.empty() ? -1 : 0;
        return true;
    }

    ProbeDialogs dialogs_;
    kx::ScopedDialogService scope_;
    RecordingView view_;
    PrintCommands print_;
    KXSheetList sheets_;
    int current_ = -1;
};

} // namespace

int main(int argc, char** argv) {
    kx::IgnoreFileSizeSignal(); // a write over the size limit fails and says so
    // GIF, JPEG and ICO are Qt plugins: they need an application object, never a display.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Widgets (the print dialogs) need a QApplication.
    QApplication app(argc, argv);
    // Installed before any sheet is made, so every text the probe measures or draws uses the
    // substituted fonts.
    kx::InstallFontSubstitutes();
    Probe probe;
    std::string line;
    // Runs one command per input line until stdin ends.
    while (std::getline(std::cin, line)) {
        if (const std::optional<QJsonValue> answer = probe.Run(line)) {
            QByteArray out;
            // Objects and arrays are written as compact JSON; any other answer is written through
            // toBool, so it prints true or false.
            if (answer->isObject())
                out = QJsonDocument(answer->toObject()).toJson(QJsonDocument::Compact);
            else if (answer->isArray())
                out = QJsonDocument(answer->toArray()).toJson(QJsonDocument::Compact);
            else
                out = answer->toBool() ? "true" : "false";
            std::fwrite(out.constData(), 1, static_cast<std::size_t>(out.size()), stdout);
            std::fputc('\n', stdout);
            // Flushed after each answer so that a script reading through a pipe sees it before it
            // sends the next line.
            std::fflush(stdout);
        }
    }
    return 0;
}
