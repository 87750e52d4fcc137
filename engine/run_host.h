#pragma once

#include <QString>

namespace pagrove {

enum class MessageKind { Error, Warning, Information };

// What a download needs from the window that runs it. The main window implements it;
// tests and headless runs can supply their own.
class RunHost {
public:
    virtual ~RunHost() = default;
    virtual void appendLog(const QString& line) = 0;
    virtual void showMessage(MessageKind kind, const QString& text) = 0;
    virtual void repaintNow() = 0;
};

}  // namespace pagrove
