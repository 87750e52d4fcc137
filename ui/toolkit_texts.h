#pragma once

class QCoreApplication;
class QTranslator;

namespace pagrove {

// Installs Qt's own Japanese texts (the folder picker, the fields' context menus) on the
// application, whatever the locale, so they speak like the rest of the program. False where
// the translations are not installed (package qt6-translations-l10n): Qt's English stays.
// The translator must live as long as the application uses it.
bool installToolkitTranslations(QCoreApplication& app, QTranslator& translator);

}  // namespace pagrove
