#pragma once
// What the library's suites share: a temporary root with its data folder and database,
// template streams built from item lists, and sqlite3 and the file system as outside readers.
#include "PrtRecRig.h"

#include "untKxTemplate.h"
#include "untTemplateLibrary.h"
#include "untUtility.h"
#include "untUtilityDb.h"

#include "kx/QtBytes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace libtest {

using prtrec::Cp;

inline QByteArray FileBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return f.readAll();
}

inline void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

using prtrec::ItemSpec;

// A template stream of named, recorded items.
inline QByteArray Stream(const std::vector<ItemSpec>& items) {
    return WriteTemplateStream(prtrec::RecordedTemplate(items));
}

// The six parts a cheque template needs.
inline std::vector<ItemSpec> ChequeItems() {
    return {{ikComboBox, "支票号码"}, {ikDate, "出票日期"},     {ikComboBox, "收款人"},
            {ikEdit, "金额大写"},     {ikCurrency, "金额小写"}, {ikComboBox, "用途"}};
}

// An id source for TTemplateLibrary::SetIdSource that hands out ids in this order.
inline std::function<QByteArray()> IdsInTurn(std::vector<QByteArray> ids) {
    return [ids = std::move(ids), n = std::size_t(0)]() mutable { return ids.at(n++); };
}

// A root folder of its own with Data/ and the database open on it.
class LibraryRoot : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        CloseDataConnection();
        SetAppRoot(root_.path());
        SetDataDir();
        DataConnection();
    }
    void TearDown() override {
        SetStatementHook(nullptr);
        CloseDataConnection();
        SetAppRoot({});
    }

    QString Data(const QString& name) const { return GetDataDir() + name; }
    QString Tpl(const QByteArray& id) const { return Data(QString::fromLatin1(id) + QStringLiteral(".tpl")); }

    // One line per row, columns joined by "|".
    QString Sql(const QString& sql) const {
        return prtrec::Shell(QStringLiteral("sqlite3"), {Data(QStringLiteral("Data.db")), sql});
    }
    QString Columns(const QByteArray& id) const {
        return Sql(QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(QString::fromLatin1(id)))
            .replace(QLatin1Char('\n'), QLatin1Char(','));
    }
    QString Structure(const QByteArray& id) const {
        return Sql(QStringLiteral(
                       "SELECT FieldName FROM TableStructure WHERE TableName = '%1' ORDER BY rowid")
                       .arg(QString::fromLatin1(id)))
            .replace(QLatin1Char('\n'), QLatin1Char(','));
    }

    QTemporaryDir root_;
};

} // namespace libtest
