// The settings fuzz target's harness over its seeds and over every finding of its runs: each
// value must read back as written, in a fresh file and in place.
#include "fuzz_settings.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

TEST(SettingsFuzzReplay, Findings) {
    const QByteArray findings[] = {
        "[s]\nk=\"\"x\"\"\n", // a value in quotes lost them
        "[s]\nk=\" a\"\n",    // a leading blank was trimmed away
    };
    for (const QByteArray& f : findings)
        EXPECT_EQ(FuzzSettingsOne(f), "") << f.toStdString();
}

TEST(SettingsFuzzReplay, Seeds) {
    const QDir dir(QStringLiteral(SETTINGS_SEEDS));
    const QStringList names = dir.entryList(QDir::Files, QDir::Name);
    ASSERT_FALSE(names.isEmpty());
    for (const QString& name : names) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(FuzzSettingsOne(f.readAll()), "") << name.toStdString();
    }
}

} // namespace
