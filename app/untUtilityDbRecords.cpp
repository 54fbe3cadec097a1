// The print-record database's records: appended by printing, searched, marked cancelled and
// deleted by the record browser.
#include "untUtilityDb.h"

#include "untKXItem.h"
#include "untUtilityDbInternal.h"

#include "kx/Clock.h"
#include "kx/Cp936.h"
#include "kx/DateText.h"
#include "kx/NumberText.h"
#include "kx/QtBytes.h"

#include <QHash>
#include <QSqlQuery>
#include <QStringList>

#include <algorithm>
#include <string>
#include <utility>

using namespace recdb_detail;

namespace {

// Code page 936 to QString over one decoder for a whole append. Bytes that do not decode
// become U+FFFD, as kx::FromCp936 does.
class Cp936Decoder {
public:
    // Never null: an empty text binds as '' and not as NULL.
    QString Decode(const QByteArray& bytes) {
        if (bytes.isEmpty())
            return QString(QLatin1String(""));
        decoder_.decode(kx::View(bytes), buffer_);
        return QString::fromUtf16(buffer_.data(), static_cast<qsizetype>(buffer_.size()));
    }

private:
    kx::Cp936Decoder decoder_;
    std::u16string buffer_;
};

QVariant NullText() {
    return QVariant(QMetaType::fromType<QString>());
}

bool IsBlank(const QByteArray& v) {
    return std::all_of(v.begin(), v.end(), [](char c) { return c == ' ' || c == '\t'; });
}

// "yyyy-mm-dd hh:mm:00" of the clock, read once.
QString PrintTime() {
    const kx::DateTimeSplit t = kx::SplitDateTime(kx::Now()).value_or(kx::DateTimeSplit{});
    return QString::fromStdString(kx::FormatDate(t.dayCount)) + QStringLiteral(" %1:%2:00")
                                                                    .arg(t.hour, 2, 10, QLatin1Char('0'))
                                                                    .arg(t.minute, 2, 10, QLatin1Char('0'));
}

// One row per record, inside the caller's transaction.
void InsertRecords(const QSqlDatabase& db, const QString& id, const std::vector<TKxPrintRecord>& records) {
    const QString printTime = PrintTime();
    if (!TableExists(db, id))
        Raise(QStringLiteral("打印记录表%1不存在").arg(id));
    // Values reach the item columns only, never the four fixed ones.
    const TMyFieldList columns = ReadStructure(db, id);
    QHash<QString, int> columnByKey;
    QString sql =
        QStringLiteral("INSERT INTO ") + QuoteIdent(id) + QStringLiteral(" (\"__fld1__\", \"__fld2__\"");
    QString marks = QStringLiteral("?, ?");
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const QString name = DecodeName(columns[i].FieldName);
        columnByKey.insert(ColumnKey(name), static_cast<int>(i));
        sql += QStringLiteral(", ") + QuoteIdent(name);
        marks += QStringLiteral(", ?");
    }
    sql += QStringLiteral(") VALUES (") + marks + QLatin1Char(')');

    Statement insert(db, sql);
    Cp936Decoder decoder;
    QHash<QByteArray, int> columnOfName; // value names seen so far, -1 for none
    std::vector<const TKxItemValue*> chosen(columns.size());
    const QString normal = QStringLiteral("N");
    for (const TKxPrintRecord& record : records) {
        std::fill(chosen.begin(), chosen.end(), nullptr);
        for (const TKxItemValue& v : record) {
            auto it = columnOfName.constFind(v.Name);
            if (it == columnOfName.constEnd()) {
                const QString name = kx::FromCp936(v.Name);
                it = columnOfName.insert(v.Name, columnByKey.value(ColumnKey(name), -1));
            }
            if (*it >= 0)
                chosen[static_cast<std::size_t>(*it)] = &v; // the last value of a column wins
        }
        insert.Bind(0, printTime);
        insert.Bind(1, normal);
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const TMyField& f = columns[i];
            const TKxItemValue* v = chosen[i];
            QVariant bound = f.DataType == TMyField::Text ? NullText() : NullInt();
            if (v) {
                QByteArray value = v->Value;
                if (v->ItemKind == ikPassword) // payment passwords never stored in the clear
                    value = QByteArray(static_cast<qsizetype>(kx::Cp936CharCount(kx::View(value))), '*');
                switch (f.DataType) {
                case TMyField::Number:
                    if (!IsBlank(value)) {
                        const auto n = kx::ParseNumber(kx::View(value));
                        if (!n)
                            Raise(QStringLiteral("打印项%1的值不是有效的数字：%2")
                                      .arg(Shown(f.FieldName), Shown(value)));
                        bound = *n;
                    }
                    break;
                case TMyField::DateTime:
                    if (!IsBlank(value)) {
                        const auto d = kx::ParseDate(kx::View(value));
                        if (!d)
                            Raise(QStringLiteral("打印项%1的值不是有效的日期：%2")
                                      .arg(Shown(f.FieldName), Shown(value)));
                        bound = QString::fromStdString(kx::FormatDate(*d)) + QStringLiteral(" 00:00:00");
                    }
                    break;
                default:
                    bound = decoder.Decode(value);
                    break;
                }
            }
            insert.Bind(static_cast<int>(i) + 2, bound);
        }
        insert.Exec();
    }
}

} // namespace

void AppendPrintRecords(const QString& id, const std::vector<TKxPrintRecord>& records) {
    CheckId(id);
    const QSqlDatabase db = DataConnection();
    StartOperation();
    TDbTransaction tx;
    InsertRecords(db, id, records);
    tx.Commit();
}

void CheckPrintRecordsCanBeStored(const QString& id, const std::vector<TKxPrintRecord>& records) {
    CheckId(id);
    try {
        const QSqlDatabase db = WritableConnection();
        StartOperation();
        TDbTransaction tx;
        // The rows go in as the append puts them, journal and all, and are taken back at once.
        TrialChange trial(db);
        InsertRecords(db, id, records);
    } catch (const TDbError& e) {
        throw CannotWrite(e);
    }
}

// ---- The print-record browser's queries -----------------------------------------------

namespace {

// A LIKE pattern that finds the value literally anywhere in the text.
QString ContainsPattern(const QString& value) {
    QString pattern = QStringLiteral("%");
    for (const QChar c : value) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            pattern += QLatin1Char('\\');
        pattern += c;
    }
    return pattern + QLatin1Char('%');
}

// Stored dates are "yyyy-mm-dd …" texts, so bounds are zero-padded texts too.
QString DayText(std::int64_t day) {
    const std::string text = kx::FormatDate(day);
    if (text.empty())
        Raise(QStringLiteral("查询的日期超出范围"));
    return QString::fromStdString(text);
}

} // namespace

TRecordQuery BuildRecordQuery(const TMyFieldList& structure, const QString& id, const TRecordFilter& filter) {
    CheckId(id);
    // Names reach the SQL text only from the structure, exactly as the database keeps them.
    auto column = [&structure](const QByteArray& field) {
        const bool known = std::any_of(structure.begin(), structure.end(),
                                       [&field](const TMyField& f) { return f.FieldName == field; });
        if (!known)
            Raise(QStringLiteral("打印记录表中没有此列：%1").arg(Shown(field)));
        return QuoteIdent(DecodeName(field));
    };
    QStringList parts;
    TRecordQuery query;
    if (filter.PrintDate) {
        // The print time is text, "yyyy-mm-dd hh:mm:00", and so are the bounds. The unary +
        // makes SQLite compare them as the texts they are: on the bare column its declared type
        // (datetime, numeric affinity) has SQLite try to read both sides as numbers for every
        // row, which costs more than the scan itself. The + also keeps any index out of use,
        // so an index on "__fld1__" would need the bare column here.
        parts << QStringLiteral("+\"__fld1__\" >= ? AND +\"__fld1__\" < ?");
        query.Values << DayText(filter.PrintDate->First) << DayText(std::int64_t{filter.PrintDate->Last} + 1);
    }
    if (filter.NoCancelled) {
        parts << QStringLiteral("\"__fld2__\" = ?");
        query.Values << QStringLiteral("N");
    }
    for (const TTextCondition& c : filter.Texts) {
        const QString q = column(c.Field);
        switch (c.Op) {
        case TTextCondition::Equal:
            parts << q + QStringLiteral(" = ? COLLATE NOCASE");
            // A null text would bind as NULL and match nothing.
            query.Values << (c.Value.isNull() ? QString(QLatin1String("")) : c.Value);
            break;
        case TTextCondition::Contains:
            parts << q + QStringLiteral(" LIKE ? ESCAPE '\\'");
            query.Values << ContainsPattern(c.Value);
            break;
        default:
            parts << q + QStringLiteral(" NOT LIKE ? ESCAPE '\\'");
            query.Values << ContainsPattern(c.Value);
            break;
        }
    }
    for (const TNumberCondition& c : filter.Numbers) {
        const QString q = column(c.Field);
        parts << q + QStringLiteral(" >= ? AND ") + q + QStringLiteral(" <= ?");
        query.Values << c.Min << c.Max;
    }
    for (const TDateCondition& c : filter.Dates) {
        const QString q = QLatin1Char('+') + column(c.Field);
        if (c.From) {
            parts << q + QStringLiteral(" >= ?");
            query.Values << DayText(*c.From);
        }
        if (c.To) {
            parts << q + QStringLiteral(" < ?");
            query.Values << DayText(std::int64_t{*c.To} + 1);
        }
    }
    query.Sql = QStringLiteral("SELECT * FROM ") + QuoteIdent(id);
    if (!parts.isEmpty())
        query.Sql += QStringLiteral(" WHERE ") + parts.join(QStringLiteral(" AND "));
    query.Sql += QStringLiteral(" ORDER BY \"__fld0__\"");
    return query;
}

QSqlQuery QueryPrintRecords(const QString& id, const TRecordFilter& filter) {
    CheckId(id);
    const QSqlDatabase db = DataConnection();
    StartOperation();
    if (!TableExists(db, id))
        Raise(QStringLiteral("打印记录表%1不存在").arg(id));
    const TRecordQuery query = BuildRecordQuery(ReadStructure(db, id), id, filter);
    Statement s(db, query.Sql);
    for (qsizetype i = 0; i < query.Values.size(); ++i)
        s.Bind(static_cast<int>(i), query.Values[i]);
    s.Exec();
    return s.Take();
}

void SetPrintRecordCancelled(const QString& id, std::int64_t record, bool cancelled) {
    CheckId(id);
    const QSqlDatabase db = DataConnection();
    StartOperation();
    TDbTransaction tx;
    Statement s(db, QStringLiteral("UPDATE ") + QuoteIdent(id) +
                        QStringLiteral(" SET \"__fld2__\" = ? WHERE \"__fld0__\" = ?"));
    s.Bind(0, cancelled ? QStringLiteral("Y") : QStringLiteral("N"));
    s.Bind(1, static_cast<qlonglong>(record));
    s.Exec();
    // A record another program deleted must not look marked.
    if (s.Query().numRowsAffected() < 1)
        Raise(QStringLiteral("打印记录%1不存在").arg(record));
    tx.Commit();
}

void DeletePrintRecords(const QString& id, const std::vector<std::int64_t>& records) {
    CheckId(id);
    const QSqlDatabase db = DataConnection();
    StartOperation();
    TDbTransaction tx;
    Statement s(db,
                QStringLiteral("DELETE FROM ") + QuoteIdent(id) + QStringLiteral(" WHERE \"__fld0__\" = ?"));
    for (const std::int64_t record : records) {
        s.Bind(0, static_cast<qlonglong>(record));
        s.Exec();
    }
    tx.Commit();
}
