/*
 * Helpers for tests that work on real files: paths into the source and build folders, whole-file
 * reading and writing, counts of open file descriptors taken from /proc, and an environment
 * variable changed for one scope. The descriptor counts rely on Linux, where each entry of a
 * process's fd folder is a link to what is open.
 */
#include "tests/support/test_env.h"

#include <algorithm>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace pagrove::test {

QString sourceDir() { return QStringLiteral(PAGROVE_TEST_SOURCE_DIR); }

QString binaryDir() { return QStringLiteral(PAGROVE_TEST_BINARY_DIR); }

QString fixturePath(const QString& relative) { return sourceDir() + QStringLiteral("/tests/fixtures/") + relative; }

// The iterator hands out a folder before its contents, so each target folder exists when its files
// are copied. QFile::copy replaces nothing: a file already at the target keeps its content.
void copyFolder(const QString& from, const QString& to) {
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(source);
        if (it.fileInfo().isDir())
            QDir().mkpath(target);
        else
            QFile::copy(source, target);
    }
}

QByteArray readBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // The check macros return from this function only; the calling test runs on, already marked as
    // failed.
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path + QStringLiteral(": ") + file.errorString()));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

QStringList folderEntries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

namespace {

// What the file descriptors of a process (this one's for 0) point at inside folder.
QStringList openTargetsIn(const QString& folder, qint64 pid) {
    // The links under /proc show resolved paths, so the folder is resolved as well. The closing
    // slash keeps a folder "a" from matching a neighbour "ab".
    const QString prefix = QFileInfo(folder).canonicalFilePath() + QLatin1Char('/');
    const QDir fds(pid ? QStringLiteral("/proc/%1/fd").arg(pid) : QStringLiteral("/proc/self/fd"));
    QStringList targets;
    // QDir::System lets in links whose target does not exist, which is how descriptors of nameless
    // files, sockets and pipes look.
    for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = QFile::symLinkTarget(fds.filePath(fd));
        if (target.startsWith(prefix)) targets << target;
    }
    return targets;
}

}  // namespace

int openFilesIn(const QString& folder) { return int(openTargetsIn(folder, 0).size()); }

int unnamedFilesIn(const QString& folder, qint64 pid) {
    const QStringList targets = openTargetsIn(folder, pid);
    // The kernel adds this ending to the link of an open file without a name; a file removed while
    // open reads the same.
    return int(std::count_if(targets.begin(), targets.end(),
                             [](const QString& target) { return target.endsWith(QStringLiteral(" (deleted)")); }));
}

// m_had keeps a variable that was set but empty apart from one that was not set. Only the pointer
// to the name is kept, so the name must outlive the object, as a literal does.
ScopedEnv::ScopedEnv(const char* name, const QByteArray& value)
    : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name)) {
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value);
}

ScopedEnv::ScopedEnv(const char* name, const QString& value)
    : ScopedEnv(name, value.isNull() ? QByteArray() : value.toUtf8()) {}

ScopedEnv::~ScopedEnv() {
    if (m_had)
        qputenv(m_name, m_old);
    else
        qunsetenv(m_name);
}

}  // namespace pagrove::test
