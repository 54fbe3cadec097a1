// prtrec-driver: drives the print-record window offscreen for acceptance scripts.
//
//   prtrec-driver --root DIR [--today yyyy-mm-dd] search ID COND.json
//   prtrec-driver --root DIR export ID FILE
//
// search fills the real search dialog from COND.json and presses OK, then prints the SQL that ran,
// its bound values (a JSON list) and the record numbers (__fld0__) the list shows, one a line.
// COND.json: {"date": "全部"|"本年"|"本月"|"本日"|{"from": "yyyy-mm-dd", "to": "yyyy-mm-dd"},
//   "noCancelled": bool, "text": [{"field", "op", "value"}], "number": [{"field", "min", "max"}],
//   "dates": [{"field", "from", "to"}]} (at most two rows each; a missing "from"/"to" is unchecked).
// export answers the save dialog with FILE and presses "导出".
// Exit 0 on success; 3 with the message when the dialog refuses the conditions; 1 with the
// message on any other failure; 2 for a wrong command line or condition file.
#include "untFindCondition.h"
#include "untMessage.h"
#include "untPrtRec.h"
#include "untUtility.h"
#include "untUtilityDb.h"

#include "AnsweringDialogService.h"
#include "kx/AtomicFile.h"
#include "kx/Clock.h"
#include "kx/DateText.h"
#include "kx/FontSubstitutes.h"
#include "kx/KxDialogService.h"
#include "kx/NumberText.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSortFilterProxyModel>

#include <cstdio>
#include <optional>
#include <stdexcept>

namespace {

// A condition file that does not fit the dialog.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void Bad(const QString& message) {
    throw UsageError(message.toStdString());
}

QDate DateOf(const QJsonValue& v) {
    const auto day = kx::ParseDate(v.toString().toStdString());
    const auto d = day ? kx::DateFromDayCount(*day) : std::nullopt;
    if (!d)
        Bad(QStringLiteral("bad date: %1").arg(v.toString()));
    return QDate(d->year, d->month, d->day);
}

// JSON numbers are accepted as the text a user would type.
QString TextOf(const QJsonValue& v) {
    if (v.isDouble())
        return QString::fromStdString(kx::FormatShortest(v.toDouble()));
    return v.toString();
}

void Choose(QComboBox* list, const QString& text) {
    const int i = list->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (i < 0)
        Bad(QStringLiteral("%1 offers no \"%2\"").arg(list->objectName(), text));
    list->setCurrentIndex(i);
}

QJsonArray Rows(const QJsonObject& cond, const char* key) {
    const QJsonArray rows = cond.value(QLatin1String(key)).toArray();
    if (rows.size() > 2)
        Bad(QStringLiteral("at most two \"%1\" rows").arg(QLatin1String(key)));
    return rows;
}

void Fill(TfrmFindCondition& dlg, const QJsonObject& cond) {
    const QJsonValue date = cond.value(QStringLiteral("date"));
    if (date.isObject()) {
        dlg.rbPeriod->setChecked(true);
        dlg.dtpPeriodFrom->setDate(DateOf(date[QStringLiteral("from")]));
        dlg.dtpPeriodTo->setDate(DateOf(date[QStringLiteral("to")]));
    } else {
        const QString choice = date.isUndefined() ? QStringLiteral("全部") : date.toString();
        QRadioButton* button = nullptr;
        for (QRadioButton* r : {dlg.rbAll, dlg.rbThisYear, dlg.rbThisMonth, dlg.rbToday})
            if (r->text() == choice)
                button = r;
        if (!button)
            Bad(QStringLiteral("bad date choice: %1").arg(choice));
        button->setChecked(true);
    }
    dlg.ckbNoCancelled->setChecked(cond.value(QStringLiteral("noCancelled")).toBool());

    const QJsonArray texts = Rows(cond, "text");
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const auto& row = dlg.TextRows[static_cast<std::size_t>(i)];
        const QJsonObject o = texts[i].toObject();
        Choose(row.cboxField, o.value(QStringLiteral("field")).toString());
        Choose(row.cboxOperator, o.value(QStringLiteral("op")).toString());
        row.edtValue->setText(TextOf(o.value(QStringLiteral("value"))));
    }
    const QJsonArray numbers = Rows(cond, "number");
    for (qsizetype i = 0; i < numbers.size(); ++i) {
        const auto& row = dlg.NumberRows[static_cast<std::size_t>(i)];
        const QJsonObject o = numbers[i].toObject();
        Choose(row.cboxField, o.value(QStringLiteral("field")).toString());
        row.edtMin->setText(TextOf(o.value(QStringLiteral("min"))));
        row.edtMax->setText(TextOf(o.value(QStringLiteral("max"))));
    }
    const QJsonArray dates = Rows(cond, "dates");
    for (qsizetype i = 0; i < dates.size(); ++i) {
        const auto& row = dlg.DateRows[static_cast<std::size_t>(i)];
        const QJsonObject o = dates[i].toObject();
        Choose(row.cboxField, o.value(QStringLiteral("field")).toString());
        if (o.contains(QStringLiteral("from"))) {
            row.ckbFrom->setChecked(true);
            row.dtpFrom->setDate(DateOf(o.value(QStringLiteral("from"))));
        }
        if (o.contains(QStringLiteral("to"))) {
            row.ckbTo->setChecked(true);
            row.dtpTo->setDate(DateOf(o.value(QStringLiteral("to"))));
        }
    }
}

// Answers the window's dialogs: the search dialog is filled and confirmed, the save dialog names
// the target; every message is kept.
class DriverDialogs final : public kxtest::AnsweringDialogService {
public:
    QJsonObject Conditions;
    std::optional<TRecordFilter> Filter;
    QStringList Errors; // ShowError texts; the notices (ShowInfo) are in Messages
    bool Refused = false;

    DriverDialogs() {
        OnExec = [this](QDialog& dlg) {
            if (auto* find = qobject_cast<TfrmFindCondition*>(&dlg)) {
                find->show();
                Fill(*find, Conditions);
                find->btnOk->click();
                if (find->isVisible()) { // refused: the dialog stays open
                    Refused = true;
                    find->done(2);
                } else {
                    Filter = find->Filter();
                }
                return find->result();
            }
            if (auto* memo = dlg.findChild<QPlainTextEdit*>())
                Errors << memo->toPlainText();
            return 1;
        };
    }
};

void Print(const QString& line) {
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
}

QJsonObject ReadConditions(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        Bad(QStringLiteral("cannot read %1").arg(path));
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        Bad(QStringLiteral("%1: not a JSON object (%2)").arg(path, err.errorString()));
    return doc.object();
}

int Usage() {
    std::fputs("usage: prtrec-driver --root DIR [--today yyyy-mm-dd] search ID COND.json\n"
               "       prtrec-driver --root DIR export ID FILE\n",
               stderr);
    return 2;
}

int Run(const QStringList& args) {
    QString root;
    std::optional<kx::FixedClock> clock;
    QStringList rest;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if ((a == QLatin1String("--root") || a == QLatin1String("--today")) && i + 1 >= args.size())
            return Usage();
        if (a == QLatin1String("--root")) {
            root = args[++i];
        } else if (a == QLatin1String("--today")) {
            const auto day = kx::ParseDate(args[++i].toStdString());
            if (!day)
                return Usage();
            clock.emplace(*day + 0.5); // noon
        } else {
            rest << a;
        }
    }
    if (root.isEmpty() || rest.size() != 3)
        return Usage();
    const QString& command = rest[0];
    const QString& id = rest[1];
    if (command != QLatin1String("search") && command != QLatin1String("export"))
        return Usage();

    SetAppRoot(root);
    SetDataDir();
    DriverDialogs dialogs;
    kx::ScopedDialogService scope(dialogs);
    if (command == QLatin1String("search"))
        dialogs.Conditions = ReadConditions(rest[2]);
    else
        dialogs.SavePath = rest[2];

    TfrmPrtRec frm;
    if (!frm.OpenPrintRecords(id)) {
        std::fputs("当前模板没有打印记录！\n", stderr);
        return 1;
    }
    auto failed = [&dialogs] {
        for (const QString& e : dialogs.Errors)
            std::fprintf(stderr, "%s\n", e.toUtf8().constData());
        return !dialogs.Errors.isEmpty();
    };

    if (command == QLatin1String("export")) {
        frm.biExportClick();
        if (failed())
            return 1;
        for (const QString& n : dialogs.Messages)
            Print(n);
        return 0;
    }

    QString ran;
    SetStatementHook([&ran](int, const QString& sql) {
        if (sql.startsWith(QLatin1String("SELECT * FROM ")))
            ran = sql;
    });
    frm.biFindClick();
    SetStatementHook(nullptr);
    if (dialogs.Refused) {
        std::fprintf(stderr, "%s\n", dialogs.Messages.join(QLatin1Char('\n')).toUtf8().constData());
        return 3;
    }
    if (failed())
        return 1;
    if (!dialogs.Filter)
        throw std::runtime_error("the search dialog was not confirmed");

    TMyFieldList structure;
    LoadTableStructure(id, structure);
    const TRecordQuery query = BuildRecordQuery(structure, id, *dialogs.Filter);
    if (ran != query.Sql)
        throw std::runtime_error("the statement that ran is not the search's");
    Print(ran);
    Print(QString::fromUtf8(
        QJsonDocument(QJsonArray::fromVariantList(query.Values)).toJson(QJsonDocument::Compact)));
    for (int r = 0; r < frm.Proxy()->rowCount(); ++r)
        Print(
            QString::number(frm.Model()->RecordId(frm.Proxy()->mapToSource(frm.Proxy()->index(r, 0)).row())));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    kx::IgnoreFileSizeSignal(); // a write over the size limit fails and says so
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kx::InstallFontSubstitutes();
    int rc = 1;
    try {
        rc = Run(QApplication::arguments());
    } catch (const UsageError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        rc = 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        rc = 1;
    }
    CloseDataConnection();
    return rc;
}
