#pragma once

#include <stdexcept>

#include <QString>

namespace pagrove {

// Every failure the program reports travels as this exception; the message is UTF-8.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& message);
    QString message() const;
};

}  // namespace pagrove
