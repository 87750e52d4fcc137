#include "shell/window_module.h"

#include <dlfcn.h>

#include <cstring>

#include <QFile>

#include "engine/common/error.h"
#include "shell/app_paths.h"
#include "shell/build_stamp.h"

namespace pagrove {

namespace {

constexpr char kModuleName[] = "libpagrove_window.so";

Error loadError(const QString& why) { return Error(QStringLiteral("cannot load the window layer: ") + why); }

// dlerror() also clears the error it returns, so it is called once and its result kept; null means
// that none is pending.
QString dlopenError() {
    // NOLINTNEXTLINE(concurrency-mt-unsafe): glibc keeps dlerror()'s text per thread.
    const char* text = dlerror();
    return text ? QString::fromLocal8Bit(text) : QString();
}

void* openModule(const QString& path) {
    if (path.isEmpty()) throw loadError(QLatin1String(kModuleName) + QStringLiteral(" not found"));
    // A full path: also under AddressSanitizer, whose dlopen() does not search the run path.
    if (void* module = dlopen(QFile::encodeName(path).constData(), RTLD_LAZY | RTLD_LOCAL)) return module;
    throw loadError(dlopenError());
}

void checkSameBuild(void* module, const QString& path) {
    const auto* stamp = static_cast<const char*>(dlsym(module, "pagrove_window_build_stamp"));
    if (!stamp) throw loadError(path + QStringLiteral(" has no build stamp"));
    if (std::strcmp(stamp, coreBuildStamp()) != 0)
        throw loadError(QStringLiteral("%1 is of another build (%2; the core library is of %3)")
                            .arg(path, QString::fromLatin1(stamp), QString::fromLatin1(coreBuildStamp())));
}

}  // namespace

int runWindowModule(int& argc, char** argv, bool unattended) {
    // Never closed: the toolkit's statics and plugins live until the process ends.
    const QString path = windowModulePath();
    void* module = openModule(path);
    checkSameBuild(module, path);
    const auto entry = reinterpret_cast<decltype(&pagrove_window_main)>(dlsym(module, "pagrove_window_main"));
    if (!entry) throw loadError(dlopenError());
    return entry(&argc, argv, unattended);
}

}  // namespace pagrove
