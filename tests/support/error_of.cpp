/*
 * Turns an action's Error into text; exceptions of unrelated types pass through to the caller.
 */
#include "tests/support/error_of.h"

#include "engine/common/error.h"

namespace pagrove::test {

QString errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Error& error) {
        return error.message();
    }
    return QString();
}

}  // namespace pagrove::test
