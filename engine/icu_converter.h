#pragma once

#include <QByteArrayView>

struct UConverter;

namespace pagrove {

// One ICU converter to UTF-16, fed in pieces. A strict converter stops at the first invalid
// or incomplete sequence; the others put a substitute character in its place.
class IcuConverter {
public:
    // Throws pagrove::Error when ICU has no converter of that name.
    IcuConverter(const char* name, bool strict);
    ~IcuConverter();
    IcuConverter(const IcuConverter&) = delete;
    IcuConverter& operator=(const IcuConverter&) = delete;

    enum class Status { Done, TargetFull, Invalid };

    // Converts from source into [target, targetEnd), advancing both. flush marks the last
    // piece of the input. TargetFull: call again with room. Invalid: only when strict.
    Status toUnicode(const char*& source, const char* sourceEnd, char16_t*& target, char16_t* targetEnd, bool flush);

private:
    UConverter* m_converter;
};

}  // namespace pagrove
