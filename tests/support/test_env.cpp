#include "tests/support/test_env.h"

namespace pagrove::test {

QString sourceDir() { return qEnvironmentVariable("PAGROVE_SOURCE_DIR"); }

QString binaryDir() { return qEnvironmentVariable("PAGROVE_BINARY_DIR"); }

QString fixturePath(const QString& relative) { return sourceDir() + QStringLiteral("/tests/fixtures/") + relative; }

}  // namespace pagrove::test
