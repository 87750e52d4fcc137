#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <QtGlobal>

#include "engine/save/part_files.h"
#include "engine/save/save_guard.h"
#include "shell/app_paths.h"
#include "shell/console.h"
#include "shell/front_end.h"
#include "shell/headless_run.h"
#include "shell/message_text.h"
#include "shell/window_module.h"

namespace {

bool envSet(const char* name) { return !qEnvironmentVariableIsEmpty(name); }

// What every run needs, with or without a window, before the first file is saved: one engine
// in the process (the core library) serves both.
void prepareSaving() {
    pagrove::installInterruptCleanup();
    pagrove::setOwnFiles(pagrove::ownFilePaths());
}

int run(int& argc, char* argv[]) {
    const bool unattended = argc > 1 && std::strcmp(argv[1], "-auto") == 0;
    if (unattended) pagrove::keepToolkitQuiet();
    const pagrove::FrontEndChoice choice =
        pagrove::chooseFrontEnd(unattended, envSet("QT_QPA_PLATFORM"), envSet("DISPLAY"), envSet("WAYLAND_DISPLAY"));
    switch (choice.frontEnd) {
    case pagrove::FrontEnd::Refused:
        std::fputs(
            "pagrove: no display found (DISPLAY and WAYLAND_DISPLAY are not set); "
            "Pagrove needs a display unless it is started with -auto\n",
            stderr);
        return 1;
    case pagrove::FrontEnd::Console:
        // Nothing to show: the run needs neither the window layer nor the GUI libraries.
        prepareSaving();
        return pagrove::runHeadless(argc, argv);
    case pagrove::FrontEnd::Window:
        if (choice.platforms) qputenv("QT_QPA_PLATFORM", choice.platforms);
        prepareSaving();
        return pagrove::runWindowModule(argc, argv, unattended);
    }
    return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    // A closed standard output ("pagrove -auto | head -1") must not end the run: the lines
    // are dropped instead (see shell/console.h).
    std::signal(SIGPIPE, SIG_IGN);
    try {
        return run(argc, argv);
    } catch (...) {
        pagrove::printFatalError(pagrove::currentErrorText());
        return 1;
    }
}
