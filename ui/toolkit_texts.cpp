/*
 * Loads Qt's Japanese catalogue into two translators: one answers every context directly, the
 * other only icon-provider texts, looked up under the file dialog's context.
 */
#include "ui/toolkit_texts.h"

#include <cstring>

#include <QCoreApplication>
#include <QLibraryInfo>

namespace pagrove {

namespace {

bool loadCatalogue(QTranslator& translator) {
    return translator.load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

}  // namespace

bool installToolkitTranslations(QCoreApplication& app, QTranslator& translator) {
    if (!loadCatalogue(translator)) return false;
    return app.installTranslator(&translator);
}

bool FileTypeTexts::install(QCoreApplication& app) {
    if (!loadCatalogue(m_catalogue)) return false;
    // Installs this object, not m_catalogue, so lookups pass through translate() below.
    return app.installTranslator(this);
}

QString FileTypeTexts::translate(const char* context, const char* sourceText, const char* disambiguation, int n) const {
    // A null string sends Qt on to the translators installed earlier.
    if (!context || std::strcmp(context, "QAbstractFileIconProvider") != 0) return {};
    const QString text = m_catalogue.translate("QFileDialog", sourceText, disambiguation, n);
    return text.isEmpty() ? m_catalogue.translate("QFileDialog", sourceText, nullptr, n) : text;
}

}  // namespace pagrove
