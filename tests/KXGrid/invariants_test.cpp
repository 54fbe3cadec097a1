// Random operations on a small sheet, checking after each one what must always hold.
#include "GridTestUtil.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

namespace {

// The texts as they must be, moved by the same inserts and deletes.
using Shadow = std::vector<std::vector<QByteArray>>; // [col][row]

// The pools (which keep every entry whose count fell to 0, some hundreds here) are checked
// every tenth step; the rest after every step.
void CheckInvariants(const CKXGridSheet& s, const Shadow& texts, bool zeroCountsAllowed, bool pools) {
    // The width, height and row-flag lists must grow and shrink with every insert and delete. An
    // ASSERT here only leaves this helper, so the caller wraps the call in ASSERT_NO_FATAL_FAILURE
    // to stop the loop.
    ASSERT_EQ(s.ColWidthList().size(), std::size_t(s.ColCount()));
    ASSERT_EQ(s.RowHeightList().size(), std::size_t(s.RowCount()));
    ASSERT_EQ(s.RowFlagList().size(), std::size_t(s.RowCount()));
    // The shadow must have one entry per column. This is checked before the cell loop, because
    // that loop indexes texts[c][r] by the sheet's own counts.
    ASSERT_EQ(texts.size(), std::size_t(s.ColCount()));
    for (std::int32_t c = 0; c < s.ColCount(); ++c) {
        ASSERT_EQ(s.GetCol(c).Cells.size(), std::size_t(s.RowCount()));
        for (std::int32_t r = 0; r < s.RowCount(); ++r) {
            // Streaming column and row names the first cell whose text moved differently from the
            // shadow after an insert or delete.
            ASSERT_EQ(s.GetCellText(c, r), texts[c][r]) << c << "," << r;
            const KXGRIDCELL& cell = s.GetCell(c, r);
            // Whenever a cell is flagged as holding a picture, its index must point into the
            // current picture list. This still has to hold after DelPic has shrunk that list.
            if (cell.HasPicture()) {
                ASSERT_LT(cell.PictureIndex(), s.PictureCount());
            }
        }
    }
    const auto& merges = s.MergeCellList();
    // Each merge must have ordered corners inside the sheet. The inner loop starts at i + 1, so
    // each pair of merges is compared once for intersection.
    for (std::size_t i = 0; i < merges.size(); ++i) {
        const KXRANGE& m = merges[i];
        ASSERT_TRUE(m.Col1 >= 0 && m.Row1 >= 0 && m.Col1 <= m.Col2 && m.Row1 <= m.Row2 &&
                    m.Col2 < s.ColCount() && m.Row2 < s.RowCount())
            << m;
        for (std::size_t j = i + 1; j < merges.size(); ++j)
            ASSERT_FALSE(m.Intersects(merges[j])) << m << " " << merges[j];
    }
    // After deletes shrink the sheet or a random range is selected, the selection must still be
    // ordered and lie inside the sheet.
    const KXRANGE sel = s.GetSelection();
    ASSERT_TRUE(sel.Col1 >= 0 && sel.Row1 >= 0 && sel.Col1 <= sel.Col2 && sel.Row1 <= sel.Row2 &&
                sel.Col2 < s.ColCount() && sel.Row2 < s.RowCount())
        << sel;
    const KXCELLPOS f = s.GetFocusCell();
    ASSERT_TRUE(f.Col >= 0 && f.Row >= 0 && f.Col < s.ColCount() && f.Row < s.RowCount()) << f;
    // When pools is false, only the cheap checks above run; the caller asks for pools on every
    // tenth step and on the last one.
    if (!pools)
        return;
    gridtest::ExpectPoolsExact(s);
    // Until the first successful delete, every style and every number-show style must still have a
    // RefCount above 0. After that, entries whose count is 0 are accepted.
    if (!zeroCountsAllowed) {
        for (std::int32_t i = 0; i < s.StyleList().Count(); ++i)
            ASSERT_GT(s.StyleList().At(i).RefCount, 0);
        for (std::int32_t i = 0; i < s.NumberShowStyleList().Count(); ++i)
            ASSERT_GT(s.NumberShowStyleList().At(i).RefCount, 0);
    }
}

} // namespace

// The generator has a fixed seed, so a failure happens again at the same step with the same
// operation.
TEST(GridInvariants, HoldThroughTenThousandRandomOperations) {
    // The temporary directory, and the picture file in it, are removed when the test ends.
    QTemporaryDir dir;
    const QString gif = dir.filePath("p.gif");
    {
        // The file sits in its own block, so QFile closes and flushes before AddPic reads the
        // path.
        QFile f(gif);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The fixed bytes are written unchanged and are only ever read back through AddPic.
        f.write(QByteArray::fromHex(
            "47494638396101000100800000ffffff00000021f90401000000002c00000000010001000002024401003b"));
    }
    RecordingView view({0, 0, 500, 300});
    CKXGridSheet s("S", 12, 12, 80, 19, 0);
    // The view is declared before the sheet, so it is destroyed after the sheet that points to it.
    s.SetOwnerWnd(&view);
    // Twelve columns of twelve empty texts, matching the new 12 by 12 sheet, indexed [col][row].
    Shadow texts(12, std::vector<QByteArray>(12));
    std::mt19937 random(20240611);
    // uniform_int_distribution includes both ends, so pick(0, 2) has three outcomes and pick(0, 1)
    // is a coin.
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    // Mostly inside the sheet, sometimes just outside it.
    const auto col = [&] { return pick(-1, s.ColCount()); };
    // For 12 rows this draws from -1 to 12, so 2 of the 14 values fall just outside the sheet.
    const auto row = [&] { return pick(-1, s.RowCount()); };
    const auto small = [&] { return std::int16_t(pick(0, 2)); };
    // Set by the first delete that succeeds and never reset; it relaxes the RefCount check for the
    // rest of the run.
    bool deleted = false;

    for (int step = 0; step < 10000; ++step) {
        // Each of the 28 operations, 0 to 27, is equally likely.
        const int op = pick(0, 27);
        const std::int32_t c1 = col(), r1 = row();
        // Two times in three, c2 lies 0 to 3 past c1, capped at ColCount, which is itself one past
        // the last column. For example, c1 = 10 with 12 columns and a step of 3 gives min(13, 12)
        // = 12. Otherwise c2 is drawn on its own and may come out below c1 or as -1.
        const std::int32_t c2 = pick(0, 2) ? std::min(c1 + pick(0, 3), s.ColCount()) : col();
        const std::int32_t r2 = pick(0, 2) ? std::min(r1 + pick(0, 3), s.RowCount()) : row();
        // Only operations that also write the shadow, or that name one cell, are guarded by this;
        // the range setters get the raw, possibly reversed or outside values.
        const bool inside = c1 >= 0 && r1 >= 0 && c1 < s.ColCount() && r1 < s.RowCount();
        switch (op) {
        case 0:
            s.SetBold(c1, r1, c2, r2, pick(0, 1));
            break;
        case 1:
            s.SetItalic(c1, r1, c2, r2, pick(0, 1));
            break;
        case 2:
            s.SetBgColor(c1, r1, c2, r2, std::uint32_t(pick(0, 3)));
            break;
        case 3:
            // Two face names are used: one plain and one given as raw bytes.
            s.SetFontName(c1, r1, c2, r2, pick(0, 1) ? "Arial" : "\xCB\xCE\xCC\xE5");
            break;
        case 4:
            // The alignment is drawn from -1 to 3, so one value below zero is also passed.
            s.SetHorzAlign(c1, r1, c2, r2, pick(-1, 3));
            break;
        case 5:
            s.SetFont(c1, r1, c2, r2, "Arial", pick(0, 1), pick(0, 1), pick(0, 1), small());
            break;
        case 6:
            s.SetBorderAll(c1, r1, c2, r2, small());
            break;
        case 7:
            s.SetBorderInsideAll(c1, r1, c2, r2, small());
            break;
        case 8:
            s.SetBorderLeft(c1, r1, c2, r2, small());
            break;
        case 9:
            s.SetBorderBottom(c1, r1, c2, r2, small());
            break;
        case 10:
            s.SetNumberFmtNumber(c1, r1, c2, r2, pick(0, 1), small(), true, small(), 0);
            break;
        case 11:
            s.SetNumberFmtText(c1, r1, c2, r2);
            break;
        case 12:
            s.SetNumberFmtDateTime(c1, r1, c2, r2, small());
            break;
        case 13:
            s.SetNumberFmtPercent(c1, r1, c2, r2, pick(0, 1), small());
            break;
        case 14:
            // Most random merges overlap, are reversed or leave the sheet. Only the invariants are
            // checked afterwards. The sheet never exceeds about 23 columns, so the 100 limit is
            // never reached here.
            s.MergeCells(c1, r1, c2, r2);
            break;
        case 15: {
            const auto& merges = s.MergeCellList();
            // Half the time an existing merge is unmerged by its exact range, since only an equal
            // range removes a merge.
            if (!merges.empty() && pick(0, 1)) {
                // The range is copied out of the list, because UnMergeCells changes the list the
                // reference points into.
                const KXRANGE m = merges[std::size_t(pick(0, int(merges.size()) - 1))];
                s.UnMergeCells(m.Col1, m.Row1, m.Col2, m.Row2);
            } else {
                s.UnMergeCells(c1, r1, c2, r2);
            }
            break;
        }
        case 16:
        case 17: {
            const bool cols = op == 16;
            // The position runs from -1 to count + 1, so it can land before the first column or
            // row or past the end.
            const std::int32_t pos = pick(-1, (cols ? s.ColCount() : s.RowCount()) + 1);
            const std::int32_t n = pick(0, 3);
            // The draws above are made before this size check, so a skipped insert uses the same
            // numbers from the generator as one that runs.
            if ((cols ? s.ColCount() : s.RowCount()) > 20)
                break;
            cols ? s.InsertCols(pos, n) : s.InsertRows(pos, n);
            // For a negative position the shadow is left as it is, so the sheet must not change
            // either. A position past the end is capped in the shadow, so the sheet must append
            // there. New columns get texts[0].size() empty rows; texts[0] always exists, because
            // deletes leave at least one column.
            if (pos >= 0) {
                if (cols) {
                    const auto at = std::min<std::size_t>(std::size_t(pos), texts.size());
                    texts.insert(texts.begin() + at, std::size_t(n),
                                 std::vector<QByteArray>(texts[0].size()));
                } else {
                    for (auto& column : texts)
                        column.insert(column.begin() + std::min<std::size_t>(std::size_t(pos), column.size()),
                                      std::size_t(n), QByteArray());
                }
            }
            break;
        }
        case 18:
        case 19: {
            const bool cols = op == 18;
            const std::int32_t count = cols ? s.ColCount() : s.RowCount();
            const std::int32_t pos = pick(-1, count);
            const std::int32_t n = pick(0, 3);
            // Only deletes that start inside the sheet and leave at least one column or row go on.
            if (pos < 0 || pos >= count || n < 1 || n > count - 1)
                break; // ignored: covered by the structure tests
            // For example, with count 12, pos 10 and n 3, 13 > 12, so the delete must throw
            // KXInvalidArg and the shadow stays as it is.
            if (pos + n > count) {
                EXPECT_THROW(cols ? s.DeleteCols(pos, n) : s.DeleteRows(pos, n), KXInvalidArg);
                break;
            }
            cols ? s.DeleteCols(pos, n) : s.DeleteRows(pos, n);
            deleted = true;
            if (cols)
                texts.erase(texts.begin() + pos, texts.begin() + pos + n);
            else
                for (auto& column : texts)
                    column.erase(column.begin() + pos, column.begin() + pos + n);
            break;
        }
        case 20:
        case 21: {
            // The range may be reversed or outside the sheet. Operation 21 first widens it over
            // any merges it meets.
            KXRANGE r{c1, r1, c2, r2};
            if (op == 21)
                s.ExpandRangeToMerges(r);
            // One time in three the focus argument is -1, and otherwise it is a random cell that
            // may lie outside the sheet.
            s.SetSelection(r.Col1, r.Row1, r.Col2, r.Row2, pick(0, 2) ? col() : -1, pick(0, 2) ? row() : -1);
            break;
        }
        case 22:
            if (inside) {
                // Three times in four the text is the step number; otherwise it is 0 to 40 copies
                // of 'x', which may be empty.
                const QByteArray t = pick(0, 3) ? QByteArray::number(step) : QByteArray(pick(0, 40), 'x');
                s.SetCellText(c1, r1, t);
                texts[c1][r1] = t;
            }
            break;
        case 23:
            // Picture names "0" to "5" all use the same file, so adding a name that is already
            // there and deleting one that is missing both occur.
            s.AddPic(QByteArray::number(pick(0, 5)), gif);
            break;
        case 24:
            s.DelPic(QByteArray::number(pick(0, 5)));
            break;
        case 25:
            // The named picture may not be in the list when the cell is given it.
            if (inside)
                s.SetCellPic(c1, r1, QByteArray::number(pick(0, 5)), pick(0, 1), small(), small());
            break;
        case 26:
            if (inside)
                s.ClearCellPic(c1, r1);
            break;
        case 27: {
            // The current selection is grown or shrunk by one of the four helpers, then set back
            // with no focus argument.
            KXRANGE r = s.GetSelection();
            switch (pick(0, 3)) {
            case 0:
                s.ExtendSelRight(r);
                break;
            case 1:
                s.ExtendSelUp(r);
                break;
            case 2:
                s.ShrinkSelLeft(r);
                break;
            default:
                s.ShrinkSelDown(r);
                break;
            }
            s.SetSelection(r.Col1, r.Row1, r.Col2, r.Row2, -1, -1);
            break;
        }
        }
        // ASSERT_NO_FATAL_FAILURE passes a fatal failure from the helper out of the loop, and the
        // stream names the step and operation.
        ASSERT_NO_FATAL_FAILURE(CheckInvariants(s, texts, deleted, step % 10 == 0 || step == 9999))
            << "after step " << step << ", operation " << op;
        // Non-fatal failures, such as a failed EXPECT_THROW, also end the run here, so the first
        // faulty step is the one reported.
        if (HasFailure())
            FAIL() << "after step " << step << ", operation " << op;
    }
}
