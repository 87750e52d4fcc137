#include "engine/common/error.h"

namespace pagrove {

Error::Error(const QString& message) : std::runtime_error(message.toStdString()) {}

Error::~Error() = default;

QString Error::message() const { return QString::fromUtf8(what()); }

}  // namespace pagrove
