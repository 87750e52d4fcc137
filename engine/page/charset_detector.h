#pragma once

#include <cstdint>

#include <QByteArray>
#include <QByteArrayView>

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

    // Fed in pieces: once uchardet has made up its mind it ignores what follows, so a page
    // costs no more than the part it needed.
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

// The Windows code page the content is written in, or -1 when the detectors have none (empty
// content, binary data, a charset without Windows code page). Reads the content in place.
int detectCodePage(QByteArrayView content, std::uint32_t flags = kDetectHtml);

}  // namespace pagrove
