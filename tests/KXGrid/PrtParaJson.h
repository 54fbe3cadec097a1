/*
 * Two inline builders turn print settings into QJsonObject values. PrtParaJson copies each scalar
 * field of a PRTPARA under its own name and nests the header and footer through HeaderFooterJson,
 * handing the same text converter down so both levels render byte strings alike.
 */
#pragma once
// Print parameters as JSON, for gridprobe's dump and the workbook tests' JSON; texts in the form
// the caller gives (UTF-8 for people, hexadecimal bytes for exact comparisons).
#include "PRTPARA.h"

#include <QJsonObject>
#include <QString>

using PrtTextForm = QString (*)(const QByteArray&);

// Only Content and FontName are byte strings and go through text; the other six fields are stored
// as plain JSON values.
inline QJsonObject HeaderFooterJson(const PRTHEADERFOOTER& hf, PrtTextForm text) {
    return {{"Content", text(hf.Content)}, {"Align", hf.Align},        {"FontName", text(hf.FontName)},
            {"FontSize", hf.FontSize},     {"FontBold", hf.FontBold},  {"FontItalic", hf.FontItalic},
            {"Underline", hf.Underline},   {"StrikeOut", hf.StrikeOut}};
}

// Keys are the struct's field names, and the order written here does not matter, since QJsonObject
// keeps its keys sorted.
inline QJsonObject PrtParaJson(const PRTPARA& p, PrtTextForm text) {
    return {{"PaperOrientation", p.PaperOrientation},
            {"PaperCode", p.PaperCode},
            {"Width", p.Width},
            {"Height", p.Height},
            {"Left", p.Left},
            {"Top", p.Top},
            {"Right", p.Right},
            {"Bottom", p.Bottom},
            {"PaperHeaderPos", p.PaperHeaderPos},
            {"PaperFooterPos", p.PaperFooterPos},
            {"HorzCenter", p.HorzCenter},
            {"VertCenter", p.VertCenter},
            {"ZoomScale", p.ZoomScale},
            {"AdjustOnePage", p.AdjustOnePage},
            {"TopTitleRowCount", p.TopTitleRowCount},
            {"LeftTitleColCount", p.LeftTitleColCount},
            {"BottomTitleRowCount", p.BottomTitleRowCount},
            {"PrintOrder", p.PrintOrder},
            {"PaperHeader", HeaderFooterJson(p.PaperHeader, text)},
            {"PaperFooter", HeaderFooterJson(p.PaperFooter, text)}};
}
