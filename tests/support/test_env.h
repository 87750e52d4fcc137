#pragma once

#include <QString>

namespace pagrove::test {

// Folders handed to every test by CTest.
QString sourceDir();
QString binaryDir();
QString fixturePath(const QString& relative);

}  // namespace pagrove::test
