#include "untUtility.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <stdexcept>

namespace {

QString g_appRoot;
QString g_dataDir;

QString CleanDir(const QString& dir) {
    QString d = QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
    while (d.size() > 1 && d.endsWith(QLatin1Char('/')))
        d.chop(1);
    return d;
}

QString DefaultDataDir() {
    QString root = GetAppRoot();
    if (root.endsWith(QLatin1Char('/')))
        root.chop(1);
    return root + QStringLiteral("/Data/");
}

} // namespace

QString GetAppRoot() {
    if (!g_appRoot.isEmpty())
        return g_appRoot;
    const QString env = qEnvironmentVariable("KX_ROOT");
    if (!env.isEmpty())
        return CleanDir(env);
    return CleanDir(QCoreApplication::applicationDirPath());
}

void SetAppRoot(const QString& dir) {
    g_appRoot = dir.isEmpty() ? QString() : CleanDir(dir);
}

QString GetConfigFile() {
    const QString root = GetAppRoot();
    return root.endsWith(QLatin1Char('/')) ? root + QStringLiteral("config.ini")
                                           : root + QStringLiteral("/config.ini");
}

void SetDataDir() {
    const QString dir = DefaultDataDir();
    if (!QDir().mkpath(dir) || !QFileInfo(dir).isDir())
        throw std::runtime_error("无法创建数据目录：" + dir.toStdString());
    g_dataDir = dir;
}

QString GetDataDir() {
    return g_dataDir.isEmpty() ? DefaultDataDir() : g_dataDir;
}
