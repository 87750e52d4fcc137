#include "tests/support/test_env.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

namespace pagrove::test {

QString sourceDir() { return qEnvironmentVariable("PAGROVE_SOURCE_DIR"); }

QString binaryDir() { return qEnvironmentVariable("PAGROVE_BINARY_DIR"); }

QString fixturePath(const QString& relative) { return sourceDir() + QStringLiteral("/tests/fixtures/") + relative; }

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

}  // namespace pagrove::test
