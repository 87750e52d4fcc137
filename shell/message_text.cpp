/*
 * Supplies message box titles and texts, and turns the exception being handled into a text
 * according to its type.
 */
#include "shell/message_text.h"

#include <exception>

#include "engine/common/error.h"

namespace pagrove {

QString messageTitle(MessageKind kind) {
    switch (kind) {
    case MessageKind::Error: return QStringLiteral("エラー");
    case MessageKind::Warning: return QStringLiteral("警告");
    case MessageKind::Information: return QStringLiteral("情報");
    }
    return {};
}

QString defaultErrorTitle() { return QStringLiteral("Pagrove"); }

QString defaultErrorText(const QString& message) {
    // The full stop is 46: "Failed" becomes "Failed.", while "Failed." and "Failed!" (33) stay as
    // they are.
    if (!message.isEmpty() && message.back().unicode() > 46) return message + QLatin1Char('.');
    return message;
}

QString unknownErrorText() { return QStringLiteral("予期しないエラーが発生しました"); }

QString currentErrorText() {
    try {
        // Rethrown only to sort it by type; with no exception being handled, this would call
        // std::terminate.
        throw;
    } catch (const Error& error) {
        return error.message();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return unknownErrorText();
    }
}

}  // namespace pagrove
