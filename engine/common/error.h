#pragma once

#include <stdexcept>

#include <QString>

namespace pagrove {

// Every failure the program reports travels as this exception; the message is UTF-8.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& message);
    Error(const Error&) = default;
    Error& operator=(const Error&) = default;
    // Out of line: the type's one home is the core library, for every binary that throws or
    // catches it.
    ~Error() override;
    QString message() const;
};

// The system's text for an errno value, as strerror() gives it, but safe on any thread: the
// image stage reports failures from several at once.
QString systemReason(int error);

}  // namespace pagrove
