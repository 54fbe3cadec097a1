// Painting of every item kind on screen and paper.
#include "untKXItem.h"

#include <QPainter>

void TKxLine::Paint(QPainter&, TKxPaintMode, int, int) {}
void TKXRect::Paint(QPainter&, TKxPaintMode, int, int) {}
void TKXRect::DrawSelection(QPainter&) const {}
void TKxText::Paint(QPainter&, TKxPaintMode, int, int) {}
void TKxEdit::Paint(QPainter&, TKxPaintMode, int, int) {}
void TKxComboBox::Paint(QPainter&, TKxPaintMode, int, int) {}
void TKxDate::Paint(QPainter&, TKxPaintMode, int, int) {}
bool TKxCurrency::ValueFits() const {
    return true;
}
void TKxCurrency::Paint(QPainter&, TKxPaintMode, int, int) {}
void TKxBarcode::Paint(QPainter&, TKxPaintMode, int, int) {}
void TKxPicture::Paint(QPainter&, TKxPaintMode, int, int) {}
void TKxPassword::Paint(QPainter&, TKxPaintMode, int, int) {}
bool TKxUpperCurrency::ValueFits() const {
    return true;
}
void TKxUpperCurrency::Paint(QPainter&, TKxPaintMode, int, int) {}
void TKxCheck::Paint(QPainter&, TKxPaintMode, int, int) {}
void TKxPostalCode::Paint(QPainter&, TKxPaintMode, int, int) {}
