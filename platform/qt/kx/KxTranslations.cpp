#include "kx/KxTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace kx {

bool LoadQtChineseTranslation() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return false;
    const QString kName = QStringLiteral("kxQtBaseZhCN");
    if (app->findChild<QTranslator*>(kName, Qt::FindDirectChildrenOnly))
        return true;
    auto translator = std::make_unique<QTranslator>();
    translator->setObjectName(kName);
    if (!translator->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    // The application owns the translator from here, so it lives as long as the texts are needed.
    translator->setParent(app);
    QCoreApplication::installTranslator(translator.release());
    return true;
}

} // namespace kx
