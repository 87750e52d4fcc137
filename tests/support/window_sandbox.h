#pragma once

#include <memory>

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "tests/support/test_env.h"
#include "ui/message_box.h"

class QWidget;

namespace pagrove {
class MainWindow;
}

namespace pagrove::test {

// What a main window under test lives in: a program folder of its own (Pagrove.ini,
// Pagrove.log), a config folder of its own (autostart entries) and message boxes recorded
// instead of shown. Make a fresh one for each test function; it puts everything back when it
// goes, the dialog runner and a wait cursor left by a failed test included.
class WindowSandbox {
public:
    WindowSandbox();
    ~WindowSandbox();
    WindowSandbox(const WindowSandbox&) = delete;
    WindowSandbox& operator=(const WindowSandbox&) = delete;

    QString folder() const { return m_folder.path(); }
    QString filePath(const QString& name) const { return m_folder.filePath(name); }
    QString settingsPath() const { return filePath(QStringLiteral("Pagrove.ini")); }
    QString logPath() const { return filePath(QStringLiteral("Pagrove.log")); }

    // A main window that lives in the sandbox: it goes before the sandbox puts things back, or
    // when the next one is made.
    MainWindow& newWindow();

    // "title|text" of each box shown.
    QStringList shownTexts() const;

    QList<ShownMessage> messages;   // every box, in order
    QList<ShownMessage> questions;  // every OK / キャンセル question, in order
    bool answer = true;             // what each question gets: OK

private:
    QTemporaryDir m_folder;
    ScopedEnv m_config;
    MessageSink m_formerSink;
    QuestionSink m_formerQuestionSink;
    std::unique_ptr<MainWindow> m_window;
};

// The window shown and exposed on the screen.
bool showOnScreen(QWidget& window);
// The window started as the program starts it (the settings file read), then shown.
bool startOnScreen(MainWindow& window);

}  // namespace pagrove::test
