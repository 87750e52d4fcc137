#include "shell/window_module.h"

#include <dlfcn.h>

#include <cstdlib>
#include <memory>

#include <QFileInfo>
#include <QStringList>

#include "engine/error.h"
#include "shell/app_paths.h"

namespace pagrove {

namespace {

constexpr char kModuleName[] = "libpagrove_window.so";

QString dlopenError() {
    const char* text = dlerror();
    return text ? QString::fromLocal8Bit(text) : QString();
}

// The folders the dynamic loader searches for the executable's own libraries, run path included.
// (A plain dlopen() of the bare name would search them too, but not under AddressSanitizer,
// whose dlopen() searches for itself.)
QStringList librarySearchFolders() {
    void* self = dlopen(nullptr, RTLD_LAZY);
    Dl_serinfo size;
    if (!self || dlinfo(self, RTLD_DI_SERINFOSIZE, &size) != 0) return {};
    std::unique_ptr<Dl_serinfo, decltype(&std::free)> info(static_cast<Dl_serinfo*>(std::malloc(size.dls_size)),
                                                           &std::free);
    if (!info) return {};
    *info = size;
    if (dlinfo(self, RTLD_DI_SERINFO, info.get()) != 0) return {};
    QStringList folders;
    for (unsigned int i = 0; i < info->dls_cnt; ++i) folders.append(QFile::decodeName(info->dls_serpath[i].dls_name));
    return folders;
}

}  // namespace

QString windowModulePath() {
    // Installed: a private folder relative to the executable's (lib/<multiarch>/pagrove beside bin).
    const QString installed =
        QFileInfo(executablePath()).absolutePath() + QStringLiteral("/" PAGROVE_WINDOW_MODULE_DIR);
    // Built, not installed: the build folder, which is the executable's run path (also for a
    // copy of the executable elsewhere).
    for (const QString& folder : QStringList{installed} + librarySearchFolders()) {
        const QString path = folder + QLatin1Char('/') + QLatin1String(kModuleName);
        if (QFileInfo::exists(path)) return path;
    }
    return {};
}

namespace {

void* openModule() {
    const QString path = windowModulePath();
    if (path.isEmpty())
        throw Error(QStringLiteral("cannot load the window layer: %1 not found").arg(QLatin1String(kModuleName)));
    if (void* module = dlopen(QFile::encodeName(path).constData(), RTLD_LAZY | RTLD_LOCAL)) return module;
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
