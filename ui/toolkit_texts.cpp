/*
 * Loads the catalogue first and installs it only on success, so a failed load leaves the
 * application unchanged.
 */
#include "ui/toolkit_texts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace pagrove {

bool installToolkitTranslations(QCoreApplication& app, QTranslator& translator) {
    if (!translator.load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) return false;
    return app.installTranslator(&translator);
}

}  // namespace pagrove
