#pragma once

#include <cstdint>

#include <QByteArray>
#include <QByteArrayView>

class QIODevice;
struct uchardet;
struct UCharsetDetector;

namespace pagrove {

// uchardet over one buffer; the answer is a charset name, empty when it has none.
class UchardetDetector {
public:
    UchardetDetector();
    ~UchardetDetector();
    UchardetDetector(const UchardetDetector&) = delete;
    UchardetDetector& operator=(const UchardetDetector&) = delete;

    QByteArray detect(QByteArrayView data);

private:
    uchardet* m_handle;
};

struct CharsetGuess {
    QByteArray name;     // empty when the detector has no answer
    int confidence = 0;  // 0 to 100
};

// ICU's charset detector over one buffer. With stripMarkup, HTML tags are left out of the
// statistics (ICU's input filter).
class IcuCharsetDetector {
public:
    IcuCharsetDetector();
    ~IcuCharsetDetector();
    IcuCharsetDetector(const IcuCharsetDetector&) = delete;
    IcuCharsetDetector& operator=(const IcuCharsetDetector&) = delete;

    CharsetGuess detect(QByteArrayView data, bool stripMarkup);

private:
    UCharsetDetector* m_detector;
};

// The Windows code page for a detector's charset name (any letter case), or -1.
int codePageForCharset(QByteArrayView name);

// Detection flag: the input is HTML.
inline constexpr std::uint32_t kDetectHtml = 8;

// The result record of the detection service; only nCodePage is used.
struct DetectEncodingInfo {
    std::uint32_t nLangID = 0;
    std::uint32_t nCodePage = 0;
    std::int32_t nDocPercent = 0;
    std::int32_t nConfidence = 0;
};

// The detection service. source holds the content followed by two zero bytes and sourceSize
// counts them. Answers true with the code page in result, or false when it has none (empty
// content, binary data, a charset without Windows code page).
bool detectInputCodepage(std::uint32_t flags, std::uint32_t preferredCodePage, const char* source,
                         std::int32_t sourceSize, DetectEncodingInfo& result);

// Reads the whole stream into a buffer with two zero bytes after the content, asks the
// detection service and answers its code page, or -1. The stream is at position 0 afterwards.
int DetectCodePage(QIODevice& stream, int flags);

}  // namespace pagrove
