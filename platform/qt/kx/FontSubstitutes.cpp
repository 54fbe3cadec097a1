#include "kx/FontSubstitutes.h"

#include <QFont>
#include <QString>

namespace kx {

void InstallFontSubstitutes() {
    // Without these, fontconfig's own choice differs between machines.
    QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("宋体"), QStringLiteral("AR PL UMing CN"));
    QFont::insertSubstitution(QStringLiteral("SimSun"), QStringLiteral("AR PL UMing CN"));
}

} // namespace kx
