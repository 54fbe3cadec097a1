#include "untBathPrt.h"

#include "untKXItem.h"
#include "untKxFillInDoc.h"
#include "untKxWnd.h"

#include <algorithm>
#include <limits>
#include <utility>

// ---- Column letters and input items --------------------------------------------------------

QString ColumnLetters(int n) {
    QString letters;
    if (n < 0)
        return letters;
    // Bijective base 26: A is 1 in every place, so 26 is AA and 702 is AAA.
    for (long long v = static_cast<long long>(n) + 1; v > 0; v = (v - 1) / 26)
        letters.prepend(QChar(static_cast<char16_t>(u'A' + (v - 1) % 26)));
    return letters;
}

QStringList ColumnChoices(int columnCount) {
    QStringList choices;
    for (int i = 0; i < columnCount; ++i)
        choices << QStringLiteral("列 ") + ColumnLetters(i);
    return choices;
}

namespace {

// The names the formula lines write to: the text before the first "=", as the recalculation
// finds its target (a line without a name writes nothing).
QList<QByteArray> FormulaTargets(const QList<QByteArray>& lines) {
    QList<QByteArray> targets;
    for (const QByteArray& line : lines)
        if (const qsizetype eq = line.indexOf('='); eq > 0)
            targets << line.left(eq);
    return targets;
}

std::int32_t Clamped(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

} // namespace

std::vector<TItemNamePos> TakeInputItems(TKxWnd& canvas) {
    const QList<QByteArray> targets = FormulaTargets(canvas.ExpList());
    std::vector<TItemNamePos> entries;
    for (std::int32_t i = canvas.ItemCount() - 1; i >= 0; --i) {
        TKxItem* item = canvas.Items(i);
        if (!IsInputItem(*item) || item->Kind() == ikPicture)
            continue;
        VisitItem(*item, [&](const auto& it) {
            if constexpr (KxRecordedItem<decltype(it)> && requires { it.InputOrder; }) {
                bool listed = true;
                if constexpr (requires { it.ReadOnly; })
                    listed = !it.ReadOnly && !targets.contains(it.Name);
                if (listed) {
                    const kx::LRect r = it.GetRect();
                    entries.push_back({it.Name, r.left, r.top, r.right, r.bottom, nullptr, it.InputOrder});
                }
            }
        });
        canvas.SelectOnly(item);
        canvas.DeleteSelection();
    }
    // The exchange sort by input order: entries of equal order keep their sequence.
    for (std::size_t i = 0; i < entries.size(); ++i)
        for (std::size_t j = i + 1; j < entries.size(); ++j)
            if (entries[j].InputOrder < entries[i].InputOrder)
                std::swap(entries[i], entries[j]);
    return entries;
}

void PlaceMarkers(TKxWnd& canvas, std::vector<TItemNamePos>& entries) {
    for (std::size_t k = 0; k < entries.size(); ++k) {
        TItemNamePos& entry = entries[k];
        auto marker = std::make_unique<TKxEdit>();
        marker->OnlyDigit = 0;
        marker->Bold = 1;
        marker->FontSize = kx::Ext80::fromDouble(12.0);
        marker->HorzAlign = 2;
        marker->VertAlign = 1;
        marker->Transparent = 0;
        marker->BGColor = kMarkerPlain;
        marker->Name = entry.Name;
        marker->SetBounds(QPoint(entry.Left, entry.Top), Clamped(std::int64_t{entry.Right} - entry.Left),
                          Clamped(std::int64_t{entry.Bottom} - entry.Top));
        marker->SetValue(ColumnLetters(static_cast<int>(k)).toLatin1());
        marker->Owner = &canvas;
        entry.Marker = static_cast<TKxEdit*>(&canvas.AddItem(std::move(marker)));
    }
    canvas.Repaint();
}

// ---- Records ----------------------------------------------------------------------------

std::vector<TKxPrintRecord> BuildBatchRecords(const QString& templateFile,
                                              const std::vector<TBatchField>& fields,
                                              const std::vector<int>& rows, const TBatchCellText& cellText) {
    // The template's own values, dates on today: what a row does not map prints as designed.
    TKxFillInDoc base;
    QString message;
    if (!base.LoadFromFile(templateFile, &message))
        throw std::runtime_error(message.toStdString());
    TKxPrintRecord baseRecord;
    base.GetItemValues(baseRecord);
    // A second document takes each record and gives it back with the formulas applied.
    TKxFillInDoc check;
    if (!check.LoadFromFile(templateFile, &message))
        throw std::runtime_error(message.toStdString());

    std::vector<TKxPrintRecord> records;
    records.reserve(rows.size());
    for (const int r : rows) {
        TKxPrintRecord record = baseRecord;
        for (const TBatchField& f : fields) {
            const QByteArray text = cellText(f.Column, r);
            for (TKxItemValue& v : record)
                if (v.Name == f.Name)
                    v.Value = text;
        }
        try {
            check.SetItemValues(record);
        } catch (const KxConvertError& e) {
            throw TBatchRowError(r, e.what());
        } catch (const KxAmountError& e) {
            throw TBatchRowError(r, e.what());
        }
        TKxPrintRecord printed;
        check.GetItemValues(printed);
        records.push_back(std::move(printed));
    }
    return records;
}

QString BatchRowErrorText(const TBatchRowError& e) {
    return QStringLiteral("打印失败，可能是输入数据格式错误！\r\n第%1行：").arg(e.Row + 1) +
           QString::fromUtf8(e.what());
}
