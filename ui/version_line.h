#pragma once

#include <optional>

#include <QString>

namespace pagrove {

// The version compiled into this build ("a.b.c.d"); none for a build without one.
std::optional<QString> buildVersion();

// The information dialog's version line: "Version " and the text up to its first NUL;
// the dialog's own "Version:0.0.0.0" for an empty text; "No Ver Info" without a version.
QString versionLine(const std::optional<QString>& version);

}  // namespace pagrove
