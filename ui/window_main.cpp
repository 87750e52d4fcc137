// The entry of the window layer module (see shell/window_module.h).
#include <memory>

#include <QApplication>
#include <QTranslator>

#include "engine/net/curl_global.h"
#include "shell/app_paths.h"
#include "shell/console.h"
#include "shell/exit_status.h"
#include "shell/message_text.h"
#include "shell/run_report.h"
#include "shell/window_module.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/single_instance.h"
#include "ui/toolkit_texts.h"

#include "build_stamp_value.h"

extern "C" const char pagrove_window_build_stamp[] = PAGROVE_BUILD_STAMP;

namespace pagrove {

namespace {

int runWindow(QApplication& app, bool unattended, const QStringList& givenArguments, RunReport& report) {
    QApplication::setApplicationName(QStringLiteral("Pagrove"));
    // The menu entry's name: Wayland compositors and docks match the window to its launcher.
    QGuiApplication::setDesktopFileName(QStringLiteral("example.pagrove.Pagrove"));
    QTranslator toolkitTexts;
    installToolkitTranslations(app, toolkitTexts);
    FileTypeTexts fileTypeTexts;
    fileTypeTexts.install(app);
    QApplication::setQuitOnLastWindowClosed(false);
    // No display could be opened (or none was wanted): the message boxes go to standard error.
    const bool headless = QGuiApplication::platformName() == QStringLiteral("offscreen");
    if (headless && unattended)
        setMessageSink([&report](const ShownMessage& message) { report.printMessage(message.title, message.text); });

    // A second start of the window shows the first one's and ends; unattended runs are on their own.
    std::unique_ptr<SingleInstance> instance;
    if (!unattended) {
        instance = std::make_unique<SingleInstance>(settingsFilePath());
        if (instance->handedOver()) return kExitAllSaved;
    }

    MainWindow window;
    if (unattended) window.setRunReport(&report);
    if (instance) QObject::connect(instance.get(), &SingleInstance::showRequested, &window, &MainWindow::showOnRequest);
    const bool started = window.start(givenArguments);
    // An unattended run ends here, without the window ever shown or closed, so the settings
    // file stays as it was. With a display, one that an error ended runs on as a normal start.
    if (unattended && (started || headless)) {
        if (!started) report.runEnded();
        return report.exitStatus();
    }
    if (window.showsAtStart()) window.show();
    return app.exec();
}

int run(int& argc, char** argv, bool unattended) {
    // Only the first argument as given counts: QApplication takes its own options (-reverse,
    // -style …) out of argv and arguments(), which would move a later "-auto" to the front.
    QStringList givenArguments;
    for (int i = 0; i < argc; ++i) givenArguments.append(QString::fromLocal8Bit(argv[i]));
    CurlGlobal curl;
    dropKnownToolkitNoise();
    QApplication app(argc, argv);
    RunReport report;
    try {
        return runWindow(app, unattended, givenArguments, report);
    } catch (...) {
        showDefaultErrorBox(nullptr, currentErrorText());
        report.runEnded();
        return report.exitStatus();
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
