#pragma once

#include <cstdint>

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

struct UConverter;

namespace pagrove {

// One ICU converter between a character code and UTF-16, fed in pieces. A strict converter stops at the first invalid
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
    // offsets, when given, receives for each unit written the index (from source as passed in)
    // of the byte its character began at.
    Status toUnicode(const char*& source, const char* sourceEnd, char16_t*& target, char16_t* targetEnd, bool flush,
                     std::int32_t* offsets = nullptr);

    // The whole text in the converter's character code, from its initial state; characters it
    // cannot hold become its substitute. Throws pagrove::Error when ICU fails.
    QByteArray fromUnicode(QStringView text);

private:
    UConverter* m_converter;
};

}  // namespace pagrove
