/*
 * Registers process-wide substitutions with QFont, mapping the Windows Song faces to AR PL UMing
 * CN and the Windows Latin faces to Liberation Sans, Serif and Mono.
 */
#include "kx/FontSubstitutes.h"

#include <QFont>
#include <QString>

namespace kx {

void InstallFontSubstitutes() {
    // Without these, fontconfig's own choice differs between machines.
    for (const QString& song : {QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("新宋体"),
                                QStringLiteral("NSimSun")})
        QFont::insertSubstitution(song, QStringLiteral("AR PL UMing CN"));
    QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif"));
    // The designer's rulers.
    QFont::insertSubstitution(QStringLiteral("MS Serif"), QStringLiteral("Liberation Serif"));
    QFont::insertSubstitution(QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"));
}

} // namespace kx
