// The sheet: its named pictures and the cells that show them.
#include "CKXGridSheet.h"

#include <algorithm>

// Linear search comparing the names byte for byte; the position returned is the index that cells
// store, and -1 means no picture has that name.
std::int32_t CKXGridSheet::FindPicture(QByteArrayView name) const {
    for (std::size_t i = 0; i < pictureList_.size(); ++i)
        if (pictureList_[i]->name == name)
            return static_cast<std::int32_t>(i);
    return -1;
}

// Any index outside the list, negative ones included, gives nullptr; the sheet keeps ownership of
// the picture returned.
const CKXPicture* CKXGridSheet::GetPicture(std::int32_t index) const {
    if (index < 0 || index >= PictureCount())
        return nullptr;
    return pictureList_[static_cast<std::size_t>(index)].get();
}

// A full list or a name already present rejects the call before the file is read; a picture that
// fails to load is dropped, so the list only grows on success.
bool CKXGridSheet::AddPic(QByteArrayView name, const QString& path) {
    if (PictureCount() >= kMaxPictures || FindPicture(name) >= 0)
        return false;
    auto picture = std::make_unique<CKXPicture>();
    if (!picture->LoadFromFile(path))
        return false;
    picture->name = name.toByteArray();
    pictureList_.push_back(std::move(picture));
    return true;
}

bool CKXGridSheet::DelPic(QByteArrayView name) {
    const std::int32_t index = FindPicture(name);
    if (index < 0)
        return false;
    pictureList_.erase(pictureList_.begin() + index);
    // Later pictures move up one place; cells keep showing the same images. A cell that showed
    // the deleted one shows none (its placement bits stay and mean nothing).
    for (CKXGridCol& col : cols_) {
        for (KXGRIDCELL& cell : col.Cells) {
            if (!cell.HasPicture())
                continue;
            if (cell.PictureIndex() == index)
                cell.PicIndex = 0;
            else if (cell.PictureIndex() > index)
                --cell.PicIndex;
        }
    }
    Invalidate();
    return true;
}

bool CKXGridSheet::SetCellPic(std::int32_t col, std::int32_t row, QByteArrayView name, bool stretch,
                              std::int16_t horz, std::int16_t vert) {
    CheckCell(col, row);
    const std::int32_t index = FindPicture(name);
    if (index < 0)
        return false;
    if (horz < 0 || horz > 2)
        horz = 0; // left
    if (vert < 0 || vert > 2)
        vert = 1; // centre
    // Nine placements are numbered vert * 3 + horz, so right (2) and centre (1) give 5; the number
    // goes into the high four bits of Flags and the low four are kept. Values out of range fall
    // back to left and centre.
    const int align = stretch ? KXGRIDCELL::kPicAlignStretch : vert * 3 + horz;
    KXGRIDCELL& cell = CellAt(col, row);
    cell.PicIndex = static_cast<std::uint8_t>(KXGRIDCELL::kHasPicture | index);
    cell.Flags = static_cast<std::uint8_t>((align << 4) | (cell.Flags & 0x0F));
    Invalidate();
    return true;
}

void CKXGridSheet::ClearCellPic(std::int32_t col, std::int32_t row) {
    CheckCell(col, row);
    // Zero clears the picture flag and the index together; the placement bits in Flags are left as
    // they are.
    CellAt(col, row).PicIndex = 0;
    Invalidate();
}

// Takes ownership; unlike AddPic it does not look up the name, load a file or repaint.
bool CKXGridSheet::AppendPicture(std::unique_ptr<CKXPicture> picture) {
    if (!picture || PictureCount() >= kMaxPictures)
        return false;
    pictureList_.push_back(std::move(picture));
    return true;
}
