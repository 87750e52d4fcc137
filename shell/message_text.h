#pragma once

#include <QString>

#include "engine/run/message_kind.h"

namespace pagrove {

// The texts of the program's message boxes, shared by the window and the headless run.

// "エラー", "警告" or "情報".
QString messageTitle(MessageKind kind);

// The title of the default error box: "Pagrove".
QString defaultErrorTitle();

// The default error box's text: "." added unless the text ends in a character whose code
// is 46 or less.
QString defaultErrorText(const QString& message);

// The message for an error that carries none (an exception of an unknown type).
QString unknownErrorText();

// The message of the exception being handled; call only inside a catch block.
QString currentErrorText();

}  // namespace pagrove
