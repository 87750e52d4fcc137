#pragma once

#include <QTranslator>

class QCoreApplication;

namespace pagrove {

// Installs Qt's own Japanese texts (the folder picker, the fields' context menus) on the
// application, whatever the locale, so they speak like the rest of the program. False where
// the translations are not installed (package qt6-translations-l10n): Qt's English stays.
// The translator must live as long as the application uses it.
bool installToolkitTranslations(QCoreApplication& app, QTranslator& translator);

// The folder picker's type column names a folder in a context that Qt's catalogue leaves
// untranslated ("Folder", "Drive"), while the catalogue has the same words for the file
// dialog: this lends them. Installed like the catalogue, after it.
class FileTypeTexts : public QTranslator {
public:
    bool install(QCoreApplication& app);
    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override { return m_catalogue.isEmpty(); }

private:
    QTranslator m_catalogue;
};

}  // namespace pagrove
