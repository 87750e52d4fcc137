/*
 * Runs an executable as a child process without a display and gathers its exit code and output.
 * runProgram prepares the environment, starts the child and hands it to finishRun, which enforces
 * the time limit. ProgramFolder supplies a separate copy of the built program, so its settings and
 * log stay apart from the build folder.
 */
#include "tests/support/program_run.h"

#include <QFile>

#include "tests/support/test_env.h"

namespace pagrove::test {

QProcessEnvironment headlessEnvironment(const RunOptions& options) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name :
         {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR", "CURL_CA_BUNDLE", "SSL_CERT_FILE"})
        env.remove(QString::fromLatin1(name));
    if (!options.platform.isEmpty()) env.insert(QStringLiteral("QT_QPA_PLATFORM"), options.platform);
    // Inserted last, so an entry in extra wins over both an inherited variable and
    // options.platform.
    env.insert(options.extra);
    return env;
}

RunResult finishRun(QProcess& process, int timeoutMs) {
    RunResult result;
    result.ended = process.waitForFinished(timeoutMs);
    if (!result.ended) {
        process.kill();
        // Waits again so that the killed child's exit status and remaining output are in before
        // they are read below.
        process.waitForFinished();
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

RunResult runProgram(const QString& executable, const RunOptions& options) {
    QProcess process;
    process.setProcessEnvironment(headlessEnvironment(options));
    if (options.childSetup) process.setChildProcessModifier(options.childSetup);
    process.start(executable, options.arguments);
    return finishRun(process, options.timeoutMs);
}

ProgramFolder::ProgramFolder() {
    const QString built = binaryDir() + QStringLiteral("/pagrove");
    if (!QFile::copy(built, executable())) m_error = QStringLiteral("cannot copy ") + built;
}

void ProgramFolder::writeSettings(const QByteArray& text) const { writeBytes(settingsPath(), text); }

QByteArray ProgramFolder::log() const { return readBytes(logPath()); }

}  // namespace pagrove::test
