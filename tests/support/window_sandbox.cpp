/*
 * Redirects what a main window touches (program folder, config folder, message and question boxes)
 * into a temporary folder and two lists, and undoes it in the destructor. The former sinks are
 * kept so that they can be put back.
 */
#include "tests/support/window_sandbox.h"

#include <QApplication>
#include <QTest>

#include "shell/app_paths.h"
#include "ui/main_window.h"
#include "ui/modal.h"

namespace pagrove::test {

// m_folder is declared before m_config, so the folder exists when its path is taken.
WindowSandbox::WindowSandbox() : m_config("XDG_CONFIG_HOME", m_folder.filePath(QStringLiteral("config"))) {
    setExecutableFolderOverride(m_folder.path());
    m_formerSink = setMessageSink([this](const ShownMessage& message) { messages.append(message); });
    m_formerQuestionSink = setQuestionSink([this](const ShownMessage& question) {
        questions.append(question);
        return answer;
    });
}

WindowSandbox::~WindowSandbox() {
    m_window.reset();
    setMessageSink(m_formerSink);
    setQuestionSink(m_formerQuestionSink);
    setDialogRunner(nullptr);
    setExecutableFolderOverride(QString());
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}

MainWindow& WindowSandbox::newWindow() {
    // Destroying the old window first keeps two windows from being alive at once; assigning alone
    // would build the new one before the old one goes.
    m_window.reset();
    m_window = std::make_unique<MainWindow>();
    return *m_window;
}

QStringList WindowSandbox::shownTexts() const {
    QStringList texts;
    for (const ShownMessage& message : messages) texts.append(message.title + QLatin1Char('|') + message.text);
    return texts;
}

bool showOnScreen(QWidget& window) {
    window.show();
    return QTest::qWaitForWindowExposed(&window);
}

// A window whose start() returns false is never shown.
bool startOnScreen(MainWindow& window) { return window.start({QStringLiteral("pagrove")}) && showOnScreen(window); }

}  // namespace pagrove::test
