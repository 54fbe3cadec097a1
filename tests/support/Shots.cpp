/*
 * Captures a widget inside a test and, only when a shot directory is configured, writes that
 * capture there as a PNG file.
 */
#include "Shots.h"

#include <QDir>
#include <QPixmap>
#include <QWidget>
#include <gtest/gtest.h>

namespace kxtest {

void SaveShot(QWidget& w, const char* name) {
    const QPixmap pix = w.grab();
    EXPECT_FALSE(pix.isNull()) << name;
    const QString dir = qEnvironmentVariable("KX_SHOT_DIR");
    if (dir.isEmpty())
        return;
    // Creates any missing parent directories as well; a directory that already exists is fine.
    QDir().mkpath(dir);
    EXPECT_TRUE(pix.save(QDir(dir).filePath(QString::fromLatin1(name) + QStringLiteral(".png")))) << name;
}

} // namespace kxtest
