#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <QApplication>

#include "engine/curl_global.h"
#include "engine/error.h"
#include "engine/log_text.h"
#include "ui/main_window.h"
#include "ui/message_box.h"

namespace {

// Exit status of an unattended run.
constexpr int kExitAllSaved = 0;         // every enabled slot and every image saved
constexpr int kExitRunEnded = 1;         // an error ended the run
constexpr int kExitSomethingFailed = 2;  // the run finished, but a stage refused or failed

bool envSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// One line on standard error per message box, for runs that nobody watches.
void printMessagesToStderr() {
    pagrove::setMessageSink([](const pagrove::ShownMessage& message) {
        QString text = message.text;
        text.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(QLatin1Char('\n'), QLatin1Char(' '));
        const QByteArray line =
            (message.title + QStringLiteral(": ") + pagrove::escapeControls(text) + QLatin1Char('\n')).toUtf8();
        std::fwrite(line.constData(), 1, line.size(), stderr);
        std::fflush(stderr);
    });
}

// Unattended runs keep standard error for the program's own lines: the toolkit's warnings
// (a missing XDG_RUNTIME_DIR, a tray the platform lacks) are dropped; only a fatal one is said.
void keepToolkitQuiet() {
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type != QtFatalMsg) return;
        const QByteArray line = message.toUtf8() + '\n';
        std::fwrite(line.constData(), 1, line.size(), stderr);
    });
}

// The message of the exception being handled.
QString currentErrorText() {
    try {
        throw;
    } catch (const pagrove::Error& error) {
        return error.message();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return pagrove::unknownErrorText();
    }
}

int runWindow(QApplication& app, bool unattended, const QStringList& givenArguments) {
    QApplication::setApplicationName(QStringLiteral("Pagrove"));
    QApplication::setQuitOnLastWindowClosed(false);
    const bool headless = QGuiApplication::platformName() == QStringLiteral("offscreen");
    if (headless && unattended) printMessagesToStderr();

    pagrove::MainWindow window;
    window.setEchoLogToStdout(unattended);
    const bool started = window.start(givenArguments);
    // An unattended run ends here, without the window ever shown or closed, so the settings
    // file stays as it was. With a display, one that an error ended runs on as a normal start.
    if (unattended && (started || headless)) {
        if (!started) return kExitRunEnded;
        return window.somethingFailed() ? kExitSomethingFailed : kExitAllSaved;
    }
    if (window.showsAtStart()) window.show();
    return app.exec();
}

int run(int argc, char* argv[]) {
    // Only the first argument as given counts: QApplication takes its own options (-reverse,
    // -style …) out of argv and arguments(), which would move a later "-auto" to the front.
    QStringList givenArguments;
    for (int i = 0; i < argc; ++i) givenArguments.append(QString::fromLocal8Bit(argv[i]));
    const bool unattended = argc > 1 && std::strcmp(argv[1], "-auto") == 0;
    if (unattended) keepToolkitQuiet();
    const bool platformChosen = envSet("QT_QPA_PLATFORM");
    if (!platformChosen) {
        if (!envSet("DISPLAY") && !envSet("WAYLAND_DISPLAY")) {
            if (!unattended) {
                std::fputs(
                    "pagrove: no display found (DISPLAY and WAYLAND_DISPLAY are not set); "
                    "Pagrove needs a display unless it is started with -auto\n",
                    stderr);
                return 1;
            }
            qputenv("QT_QPA_PLATFORM", "offscreen");
        } else if (unattended) {
            // A display that cannot be opened must not stop an unattended run.
            qputenv("QT_QPA_PLATFORM", envSet("WAYLAND_DISPLAY") ? "wayland;xcb;offscreen" : "xcb;offscreen");
        }
    }

    pagrove::CurlGlobal curl;
    QApplication app(argc, argv);
    try {
        return runWindow(app, unattended, givenArguments);
    } catch (...) {
        pagrove::showDefaultErrorBox(nullptr, currentErrorText());
        return kExitRunEnded;
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    try {
        return run(argc, argv);
    } catch (...) {
        const QByteArray line = "pagrove: " + pagrove::defaultErrorText(currentErrorText()).toUtf8() + '\n';
        std::fwrite(line.constData(), 1, line.size(), stderr);
        return 1;
    }
}
