#pragma once
// Reads printed PDFs back with poppler's command-line tools, as a person checking the sheet would.
#include <QDir>
#include <QFile>
#include <QMap>
#include <QPointF>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QThread>

namespace kxtest {

inline QString RunTool(const QString& program, const QStringList& args, int* exitCode = nullptr) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput());
}

// pdfinfo's "Key: value" lines.
inline QMap<QString, QString> PdfInfo(const QString& file) {
    QMap<QString, QString> info;
    int rc = 0;
    const QString out = RunTool("pdfinfo", {file}, &rc);
    if (rc != 0)
        return info;
    for (const QString& line : out.split('\n')) {
        const int colon = line.indexOf(':');
        if (colon > 0)
            info.insert(line.left(colon), line.mid(colon + 1).trimmed());
    }
    return info;
}

// The box of each word in points from the page's top-left (pdftotext -bbox); a word turned on
// the page has its box turned too.
inline QMap<QString, QRectF> PdfWordBoxes(const QString& file, int page = 0) {
    QStringList args{"-bbox"};
    if (page > 0)
        args << "-f" << QString::number(page) << "-l" << QString::number(page);
    args << file << "-";
    const QString html = RunTool("pdftotext", args);
    static const QRegularExpression word(
        R"re(xMin="(-?[\d.]+)" yMin="(-?[\d.]+)" xMax="(-?[\d.]+)" yMax="(-?[\d.]+)"[^>]*>([^<]+)<)re");
    QMap<QString, QRectF> words;
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        words.insert(m.captured(5), QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                           QPointF(m.captured(3).toDouble(), m.captured(4).toDouble())));
    }
    return words;
}

// Top-left corner of each word in points from the page's top-left.
inline QMap<QString, QPointF> PdfWords(const QString& file, int page = 0) {
    QMap<QString, QPointF> words;
    const QMap<QString, QRectF> boxes = PdfWordBoxes(file, page);
    for (auto it = boxes.begin(); it != boxes.end(); ++it)
        words.insert(it.key(), it.value().topLeft());
    return words;
}

// The folder the printed PDFs are kept in for looking at afterwards.
inline QString PrintOutputDir() {
    const QString dir = QDir::cleanPath(QStringLiteral(KX_FIXTURE_DIR "/../test-output/print"));
    QDir().mkpath(dir);
    return dir;
}

} // namespace kxtest
