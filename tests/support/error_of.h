#pragma once

#include <functional>

#include <QString>

namespace pagrove::test {

// The message of the pagrove::Error the action throws, or an empty text when it throws none.
QString errorOf(const std::function<void()>& action);

}  // namespace pagrove::test
