#pragma once
// Layout of the cell kinds (dates, both amounts, password and postal cells), apart from
// drawing so it can be checked with fixed metrics. Paint draws from these layouts.
#include "untKXItem.h"
#include "untKxWndHelper.h"

#include "kx/DateText.h"

#include <QByteArray>

#include <cstdint>
#include <vector>

// The text of one date sub-field: field 0 year, 1 month, 2 day; format 0..11 (others as 0).
QByteArray DateFieldText(std::uint8_t format, int field, const kx::CivilDate& date);

struct TKxCell {
    kx::LRect rect;
    QByteArray text;
    friend bool operator==(const TKxCell&, const TKxCell&) = default;
};

struct TKxCellLayout {
    enum State {
        Cells,      // draw the cells
        Degenerate, // codes that give no cells: fill, outline and selection only
        Narrow,     // "宽度不足" instead of the cells
        Overflow,   // an amount that cannot be shown: "金额超出范围"
    };
    State state = Cells;
    // What is written in every mode, left to right (a cell's text may be empty).
    std::vector<TKxCell> cells;
    // The form's own captions: place captions, place cells, date units, password captions.
    std::vector<TKxCell> captions;
    // Date: the unit character's width. Digit columns: the limitation column's width.
    int unitWidth = 0;
};

// Digit columns; fontHeight is the absolute height of the item's font in units.
TKxCellLayout LayoutCurrency(const TKxCurrency& item, const IKxTextMetrics& m, int fontHeight);
TKxCellLayout LayoutUpperCurrency(const TKxUpperCurrency& item, const IKxTextMetrics& m);
TKxCellLayout LayoutDate(const TKxDate& item, const IKxTextMetrics& m);
TKxCellLayout LayoutPassword(const TKxPassword& item);
TKxCellLayout LayoutPostalCode(const TKxPostalCode& item);
