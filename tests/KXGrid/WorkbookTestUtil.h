/*
 * Tests build paths from folder macros fixed at compile time, turn a loaded KXSheetList into JSON
 * through WorkbookJson and SheetJson, and compare that with the JSON an outside Python script
 * prints for the same file, with JsonDiff naming the first mismatch. RunProgram is the only route
 * to outside processes here: DecodeFile and ExpectValidXml both go through it and fail the test on
 * a nonzero exit. Byte strings such as sheet names, cell texts and font names are rendered as hex,
 * so the comparisons are exact. ExpectAllRefused pairs KeepList with a load callable to check that
 * bad files are rejected quickly and leave the list as it was.
 */
#pragma once
// Shared by the workbook file tests: fixture paths, the JSON form of a workbook (the one
// read_kxgrid.py prints), running the test scripts and xmllint.
#include "KXWorkbookIO.h"
#include "PrtParaJson.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <string>

namespace gridfile {

// The fixtures make_grid_fixtures.py wrote for this build.
inline QString Fixture(const QString& name) {
    // KX_FIXTURE_DIR is a string literal macro joined to the literal beside it, so the folder is
    // fixed at compile time; name is appended without checking that the file exists.
    return QStringLiteral(KX_FIXTURE_DIR "/grid/") + name;
}
// The committed fixtures and the test scripts.
inline QString SourceFixture(const QString& name) {
    return QStringLiteral(KX_GRID_SOURCE_FIXTURES "/") + name;
}
inline QString TestScript(const QString& name) {
    return QStringLiteral(KX_GRID_TEST_DIR "/") + name;
}

// A file that cannot be opened adds a nonfatal failure and the function goes on, returning the
// empty result of reading an unopened file, so the caller's own checks then fail on the content.
inline QByteArray ReadAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "cannot read " << path.toStdString();
    return f.readAll();
}

// ASSERT_ macros return only from this void helper, so the calling test keeps running after a
// failed open or short write unless it checks HasFatalFailure.
inline void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Lowercase hex pairs with no separators, e.g. the bytes 0x41 0x0A give "410a".
inline QString Hex(const QByteArray& b) {
    return QString::fromLatin1(b.toHex());
}

// ---- The JSON form of a workbook, as read_kxgrid.py prints a file

inline QJsonArray Pairs(const std::vector<std::int32_t>& values, std::int32_t byDefault) {
    // Only entries that differ from byDefault are kept, as [index, value] pairs: values {19, 25,
    // 19} with byDefault 19 give [[1, 25]], and a list all at the default gives an empty array.
    QJsonArray out;
    for (std::size_t i = 0; i < values.size(); ++i)
        if (values[i] != byDefault)
            out.append(QJsonArray{qint64(i), values[i]});
    return out;
}

// Styles and number formats are listed in list order, and each cell refers to them by position, so
// a cell's style number is that style's place in the styles array.
inline QJsonObject SheetJson(const CKXGridSheet& s) {
    QJsonArray styles, formats, pictures, merges, cells;
    for (std::int32_t i = 0; i < s.StyleList().Count(); ++i) {
        const CKXGeneralStyle& st = s.StyleList().At(i);
        styles.append(QJsonObject{{"FontName", Hex(st.FontName)},
                                  {"FontSize", st.FontSize},
                                  {"Bold", st.Bold},
                                  {"Italic", st.Italic},
                                  {"Underline", st.Underline},
                                  {"StrikeOut", st.StrikeOut},
                                  {"HorzAlign", st.HorzAlign},
                                  {"VertAlign", st.VertAlign},
                                  {"LeftBorder", st.LeftBorder},
                                  {"TopBorder", st.TopBorder},
                                  {"RightBorder", st.RightBorder},
                                  {"BottomBorder", st.BottomBorder},
                                  {"BgColor", qint64(st.BgColor)},
                                  {"FgColor", qint64(st.FgColor)},
                                  {"ReadOnly", st.ReadOnly}});
    }
    // Only the fields that belong to the format's kind are written; any other ShowFormat value
    // yields an object with ShowFormat alone.
    for (std::int32_t i = 0; i < s.NumberShowStyleList().Count(); ++i) {
        const CKXDataShowStyle& f = s.NumberShowStyleList().At(i);
        QJsonObject o{{"ShowFormat", f.ShowFormat}};
        if (f.ShowFormat == CKXDataShowStyle::kNumber) {
            o["HideZero"] = f.Number.HideZero;
            o["DecimalWidth"] = f.Number.DecimalWidth;
            o["ThousandSplit"] = f.Number.ThousandSplit;
            o["NegativeFmt"] = f.Number.NegativeFmt;
            o["CurSymbol"] = f.Number.CurSymbol;
        } else if (f.ShowFormat == CKXDataShowStyle::kPercent) {
            o["HideZero"] = f.Percent.HideZero;
            o["DecimalWidth"] = f.Percent.DecimalWidth;
        } else if (f.ShowFormat == CKXDataShowStyle::kDateTime) {
            o["DataTimeFormat"] = f.DataTimeFormat;
        }
        formats.append(o);
    }
    // Picture bytes are not embedded: name, size and a hex SHA-256 digest stand for them, so two
    // files holding the same image data compare equal.
    for (std::int32_t i = 0; i < s.PictureCount(); ++i) {
        const CKXPicture& p = *s.GetPicture(i);
        pictures.append(
            QJsonObject{{"name", Hex(p.name)},
                        {"size", p.size()},
                        {"sha256", Hex(QCryptographicHash::hash(p.data(), QCryptographicHash::Sha256))}});
    }
    for (const KXRANGE& m : s.MergeCellList())
        merges.append(QJsonArray{m.Col1, m.Row1, m.Col2, m.Row2});
    // Cells are scanned row by row, columns inside, and a cell with no text, style, format or
    // picture is left out, so the cells array lists only cells that carry something, in row-major
    // order.
    for (std::int32_t r = 0; r < s.RowCount(); ++r) {
        for (std::int32_t c = 0; c < s.ColCount(); ++c) {
            const KXGRIDCELL& cell = s.GetCell(c, r);
            if (!cell.Text && !cell.GeneralShowStyle && !cell.NumberShowStyle && !cell.HasPicture())
                continue;
            // pic is JSON null when the cell has no picture and [picture index, alignment] when it
            // has one.
            cells.append(QJsonObject{
                {"row", r},
                {"col", c},
                {"text", Hex(s.GetCellText(c, r))},
                {"style", s.StyleList().PositionOf(cell.GeneralShowStyle)},
                {"format", s.NumberShowStyleList().PositionOf(cell.NumberShowStyle)},
                {"pic", cell.HasPicture() ? QJsonValue(QJsonArray{cell.PictureIndex(), cell.PicAlign()})
                                          : QJsonValue()}});
        }
    }
    const KXRANGE sel = s.GetSelection();
    // The print parameters use Hex as their text form, so header, footer and font texts are
    // compared byte for byte as well.
    return {{"name", Hex(s.SheetName)},
            {"cols", s.ColCount()},
            {"rows", s.RowCount()},
            {"fixedCols", s.FixedColCount()},
            {"fixedRows", s.FixedRowCount()},
            {"prt", PrtParaJson(s.GetPrtPara(), &Hex)},
            {"styles", styles},
            {"formats", formats},
            {"pictures", pictures},
            {"select", QJsonArray{sel.Col1, sel.Row1, sel.Col2, sel.Row2}},
            {"focus", QJsonArray{s.GetFocusCell().Col, s.GetFocusCell().Row}},
            {"merges", merges},
            {"heights", Pairs(s.RowHeightList(), CKXGridSheet::DefaultRowHeight)},
            {"widths", Pairs(s.ColWidthList(), CKXGridSheet::DefaultColWidth)},
            {"flags", Pairs(s.RowFlagList(), CKXGridSheet::DefaultRowFlag)},
            {"cells", cells}};
}

// Sheets keep their list order in the array.
inline QJsonObject WorkbookJson(const KXSheetList& sheets) {
    QJsonArray all;
    for (const auto& s : sheets)
        all.append(SheetJson(*s));
    return {{"sheets", all}};
}

// A parse error fails the test but does not stop it; the document's object is still returned, and
// it is empty when the bytes were not a JSON object.
inline QJsonObject ParseJson(const QByteArray& bytes) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    return doc.object();
}

// The first place where two JSON values differ ("" when they are equal).
inline std::string JsonDiff(const QJsonValue& a, const QJsonValue& b, const std::string& path = "$") {
    // Types are compared first, so 1 and "1" differ here, while any two numbers count as the same
    // type, because QJsonValue reports every number as Double.
    if (a.type() != b.type())
        return path + ": type differs";
    if (a.isObject()) {
        const QJsonObject oa = a.toObject(), ob = b.toObject();
        // Walking the union of both key sets reports a key present on only one side; a's keys come
        // first in sorted order, then any keys only b has.
        QStringList keys = oa.keys() + ob.keys();
        keys.removeDuplicates();
        for (const QString& k : keys) {
            if (!oa.contains(k) || !ob.contains(k))
                return path + "." + k.toStdString() + ": only on one side";
            if (std::string d = JsonDiff(oa[k], ob[k], path + "." + k.toStdString()); !d.empty())
                return d;
        }
        return {};
    }
    if (a.isArray()) {
        const QJsonArray aa = a.toArray(), ab = b.toArray();
        // Arrays of different length are reported at the array itself, not at the first differing
        // item, e.g. "$.sheets: 2 against 3 items".
        if (aa.size() != ab.size())
            return path + ": " + std::to_string(aa.size()) + " against " + std::to_string(ab.size()) +
                   " items";
        for (qsizetype i = 0; i < aa.size(); ++i)
            if (std::string d = JsonDiff(aa[i], ab[i], path + "[" + std::to_string(i) + "]"); !d.empty())
                return d;
        return {};
    }
    // Each leaf value is wrapped in a one-item array because QJsonDocument serializes only objects
    // and arrays, so the message shows it as [value].
    if (a != b)
        return path + ": " + QJsonDocument(QJsonArray{a}).toJson(QJsonDocument::Compact).toStdString() +
               " against " + QJsonDocument(QJsonArray{b}).toJson(QJsonDocument::Compact).toStdString();
    return {};
}

// ---- Outside programs

struct RunResult {
    // -1 stays when the program could not start, did not finish in time, or crashed.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

inline RunResult RunProgram(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    RunResult r;
    // The program gets up to 10 s to start and 60 s to finish; on either timeout the result keeps
    // exitCode -1 and empty output.
    if (!p.waitForStarted(10000) || !p.waitForFinished(60000)) {
        ADD_FAILURE() << "cannot run " << program.toStdString();
        return r;
    }
    // A crash is folded into -1, so callers need only compare exitCode with 0.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// read_kxgrid.py's JSON of a file.
inline QJsonObject DecodeFile(const QString& path) {
    // The interpreter is taken from a fixed absolute path, while xmllint below is looked up
    // through PATH.
    const RunResult r = RunProgram(QStringLiteral("/usr/bin/python3"), {TestScript("read_kxgrid.py"), path});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return ParseJson(r.out);
}

// Every XML document the tests write must fit the schema of the grid XML workbook.
inline void ExpectValidXml(const QString& path) {
    // The file is checked against the RELAX NG schema kxgrid.rng among the committed fixtures;
    // --noout keeps xmllint from echoing the document.
    const RunResult r =
        RunProgram(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--relaxng"),
                                               SourceFixture("kxgrid.rng"), path});
    EXPECT_EQ(r.exitCode, 0) << path.toStdString() << ": " << r.err.toStdString();
}

// A list holding one sheet "Keep", for checking that failed loads change nothing.
inline KXSheetList KeepList() {
    // Each call makes a fresh sheet, so every file checked in ExpectAllRefused starts from its own
    // list.
    return {std::make_shared<CKXGridSheet>(QByteArray("Keep"), 1, 1, 80, 19, 0)};
}

// Every file of a folder that matches pattern is refused by load and leaves a list of one sheet
// as it was; the number of files.
template <class Load> int ExpectAllRefused(const QString& folder, const QString& pattern, Load load) {
    // Only files directly in the folder are visited, in QDirIterator order; an empty or missing
    // folder returns 0, which callers can check.
    int count = 0;
    QDirIterator it(folder, {pattern}, QDir::Files);
    while (it.hasNext()) {
        const QString path = it.next();
        SCOPED_TRACE(path.toStdString());
        KXSheetList sheets = KeepList();
        const auto keep = sheets[0];
        // Each refusal must come within one second, so a load that takes long on a malformed file
        // fails here too.
        QElapsedTimer timer;
        timer.start();
        EXPECT_FALSE(load(path, sheets));
        EXPECT_LT(timer.elapsed(), 1000);
        // The list must still hold exactly the sheet taken before the load, with no sheet added or
        // swapped in.
        EXPECT_EQ(sheets, KXSheetList{keep});
        ++count;
    }
    return count;
}

} // namespace gridfile
