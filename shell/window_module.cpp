#include "shell/window_module.h"

#include <dlfcn.h>

#include <QFileInfo>

#include "engine/error.h"
#include "shell/app_paths.h"

namespace pagrove {

namespace {

constexpr char kModuleName[] = "libpagrove_window.so";

QString dlopenError() {
    const char* text = dlerror();
    return text ? QString::fromLocal8Bit(text) : QString();
}

void* openModule() {
    // Installed: a private folder relative to the executable's (lib/<multiarch>/pagrove beside bin).
    const QString installed = QFileInfo(executablePath()).absolutePath() +
                              QStringLiteral("/" PAGROVE_WINDOW_MODULE_DIR "/") + QLatin1String(kModuleName);
    if (QFileInfo::exists(installed)) {
        if (void* module = dlopen(QFile::encodeName(installed).constData(), RTLD_LAZY | RTLD_LOCAL)) return module;
        throw Error(QStringLiteral("cannot load the window layer: ") + dlopenError());
    }
    // Built, not installed: found through the executable's run path into the build folder,
    // also from a copy of the executable elsewhere.
    if (void* module = dlopen(kModuleName, RTLD_LAZY | RTLD_LOCAL)) return module;
    throw Error(QStringLiteral("cannot load the window layer: ") + dlopenError());
}

}  // namespace

int runWindowModule(int& argc, char** argv, bool unattended) {
    // Never closed: the toolkit's statics and plugins live until the process ends.
    void* module = openModule();
    const auto entry = reinterpret_cast<decltype(&pagrove_window_main)>(dlsym(module, "pagrove_window_main"));
    if (!entry) throw Error(QStringLiteral("cannot load the window layer: ") + dlopenError());
    return entry(&argc, argv, unattended);
}

}  // namespace pagrove
