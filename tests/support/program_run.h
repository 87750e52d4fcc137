#pragma once

#include <functional>

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace pagrove::test {

// What a run of the real program left behind.
struct RunResult {
    bool ended = false;  // false: it outlived its time and was killed
    int exitCode = -1;   // -1 unless it exited by itself (a crash has no status)
    QByteArray out;
    QByteArray err;

    QString outText() const { return QString::fromUtf8(out); }
    QString errText() const { return QString::fromUtf8(err); }
};

struct RunOptions {
    QStringList arguments{QStringLiteral("-auto")};
    QString platform;                  // a Qt platform to stand in for a display; none by default
    QProcessEnvironment extra;         // more environment variables
    std::function<void()> childSetup;  // runs in the child just before the program
    int timeoutMs = 120000;
};

// The environment of a session without a display: no display variables, no runtime folder (where
// a Wayland socket would be found), no trust store of the caller's; then options.platform and
// options.extra.
QProcessEnvironment headlessEnvironment(const RunOptions& options = {});
// Waits for the started process to end, killing it after timeoutMs, and collects what it left.
RunResult finishRun(QProcess& process, int timeoutMs = 120000);
// Runs a program in the headless environment to its end.
RunResult runProgram(const QString& executable, const RunOptions& options = {});

// The program's own folder, as an installation has it: a copy of the built pagrove, and beside
// it Pagrove.ini and Pagrove.log.
class ProgramFolder {
public:
    ProgramFolder();  // copies the built program in; see isValid()

    bool isValid() const { return m_error.isEmpty(); }
    QString errorText() const { return m_error; }

    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }
    QString executable() const { return filePath(QStringLiteral("pagrove")); }
    QString settingsPath() const { return filePath(QStringLiteral("Pagrove.ini")); }
    QString logPath() const { return filePath(QStringLiteral("Pagrove.log")); }

    // Replaces Pagrove.ini; a failure fails the running test.
    void writeSettings(const QByteArray& text) const;
    QByteArray log() const;

    // "pagrove -auto" (or options.arguments) without a display, to its end.
    RunResult run(const RunOptions& options = {}) const { return runProgram(executable(), options); }

private:
    QTemporaryDir m_dir;
    QString m_error;
};

}  // namespace pagrove::test
