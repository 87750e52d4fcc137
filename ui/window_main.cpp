// The entry of the window layer module (see shell/window_module.h).
#include <dlfcn.h>

#include <QApplication>
#include <QFile>
#include <QTranslator>

#include "engine/curl_global.h"
#include "engine/part_files.h"
#include "engine/save_guard.h"
#include "shell/app_paths.h"
#include "shell/console.h"
#include "shell/exit_status.h"
#include "shell/message_text.h"
#include "shell/window_module.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/toolkit_texts.h"

namespace pagrove {

namespace {

// This module's own file, as the dynamic loader mapped it.
QString thisModulePath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&pagrove_window_main), &info) == 0 || !info.dli_fname) return {};
    return QFile::decodeName(info.dli_fname);
}

int runWindow(QApplication& app, bool unattended, const QStringList& givenArguments) {
    QApplication::setApplicationName(QStringLiteral("Pagrove"));
    // The menu entry's name: Wayland compositors and docks match the window to its launcher.
    QGuiApplication::setDesktopFileName(QStringLiteral("example.pagrove.Pagrove"));
    QTranslator toolkitTexts;
    installToolkitTranslations(app, toolkitTexts);
    QApplication::setQuitOnLastWindowClosed(false);
    // No display could be opened (or none was wanted): the message boxes go to standard error.
    const bool headless = QGuiApplication::platformName() == QStringLiteral("offscreen");
    if (headless && unattended)
        setMessageSink([](const ShownMessage& message) { printMessageLine(message.title, message.text); });

    MainWindow window;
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

int run(int& argc, char** argv, bool unattended) {
    // Only the first argument as given counts: QApplication takes its own options (-reverse,
    // -style …) out of argv and arguments(), which would move a later "-auto" to the front.
    QStringList givenArguments;
    for (int i = 0; i < argc; ++i) givenArguments.append(QString::fromLocal8Bit(argv[i]));
    // This layer saves with its own copy of the engine: its own files and its own list of
    // temporary files for the signal handler.
    installInterruptCleanup();
    setOwnFiles(ownFilePaths(thisModulePath()));
    CurlGlobal curl;
    dropKnownToolkitNoise();
    QApplication app(argc, argv);
    try {
        return runWindow(app, unattended, givenArguments);
    } catch (...) {
        showDefaultErrorBox(nullptr, currentErrorText());
        return kExitRunEnded;
    }
}

}  // namespace

}  // namespace pagrove

extern "C" int pagrove_window_main(int* argc, char** argv, bool unattended) {
    try {
        return pagrove::run(*argc, argv, unattended);
    } catch (...) {
        pagrove::printFatalError(pagrove::currentErrorText());
        return pagrove::kExitRunEnded;
    }
}
