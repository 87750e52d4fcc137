// One window per settings file, with real processes: a second start of the window hands over
// to the running copy (which shows its window) and ends; unattended runs and another settings
// file's copy are on their own; a socket left by a killed copy does not keep the next one out.
#include <csignal>
#include <memory>

#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "tests/support/program_run.h"
#include "tests/support/test_env.h"
#include "ui/single_instance.h"

using namespace pagrove;
using namespace pagrove::test;

class SingleInstanceTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_runtime;  // the user's runtime folder, as a session has it
    std::unique_ptr<ScopedEnv> m_runtimeEnv;

    RunOptions windowStart() const {
        RunOptions options;
        options.arguments = {};
        options.platform = QStringLiteral("offscreen");
        options.extra.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        return options;
    }

    std::unique_ptr<QProcess> start(const ProgramFolder& folder, const RunOptions& options) const {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(headlessEnvironment(options));
        process->start(folder.executable(), options.arguments);
        return process;
    }

    static void stop(QProcess& process) {
        process.terminate();
        process.waitForFinished(10000);
    }

private slots:
    void initTestCase() {
        QVERIFY(QFile::setPermissions(m_runtime.path(),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        m_runtimeEnv = std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", m_runtime.path());
    }

    // The copy that holds the settings file here is this test; the program started second
    // asks it for its window and ends at once.
    void secondStartAsksForTheWindow() {
        ProgramFolder folder;
        QVERIFY2(folder.isValid(), qPrintable(folder.errorText()));
        SingleInstance first(folder.settingsPath());
        QVERIFY(!first.handedOver());
        QSignalSpy asked(&first, &SingleInstance::showRequested);

        std::unique_ptr<QProcess> second = start(folder, windowStart());
        QTRY_COMPARE(asked.count(), 1);
        const RunResult run = finishRun(*second, 10000);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.errText(), QString());
    }

    // Two real programs on one settings file, then an unattended run beside the first, a copy
    // of another settings file, and a start after the first was killed.
    void onlyTheFirstWindowStays() {
        ProgramFolder folder;
        QVERIFY2(folder.isValid(), qPrintable(folder.errorText()));
        std::unique_ptr<QProcess> first = start(folder, windowStart());
        const QString socket = SingleInstance::socketPath(folder.settingsPath());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(socket).exists(), 10000);

        const RunResult second = folder.run(windowStart());
        QCOMPARE(second.exitCode, 0);
        RunOptions unattended = windowStart();
        unattended.arguments = {QStringLiteral("-auto")};
        QCOMPARE(folder.run(unattended).exitCode, 0);  // no slot on: nothing to save
        QCOMPARE(first->state(), QProcess::Running);

        ProgramFolder other;
        QVERIFY2(other.isValid(), qPrintable(other.errorText()));
        std::unique_ptr<QProcess> otherCopy = start(other, windowStart());
        QVERIFY(!otherCopy->waitForFinished(1500));
        stop(*otherCopy);

        ::kill(static_cast<pid_t>(first->processId()), SIGKILL);
        first->waitForFinished(10000);
        QVERIFY(QFileInfo(socket).exists());  // left behind
        std::unique_ptr<QProcess> next = start(folder, windowStart());
        QVERIFY(!next->waitForFinished(1500));
        stop(*next);
    }
};

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "test_single_instance.moc"
