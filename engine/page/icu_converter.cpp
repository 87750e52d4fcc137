/*
 * Wraps an ICU converter handle, turning ICU status codes into exceptions or a Status. Decoding
 * keeps its state in the handle between calls, so a long input can go through a small buffer piece
 * by piece. Encoding takes a whole text at once and starts from a reset state each time.
 */
#include "engine/page/icu_converter.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <QString>

#include "engine/common/error.h"

namespace pagrove {

IcuConverter::IcuConverter(const char* name, bool strict) : m_converter(nullptr) {
    UErrorCode status = U_ZERO_ERROR;
    // An ambiguous alias is only a warning; U_FAILURE does not count it.
    m_converter = ucnv_open(name, &status);
    if (U_FAILURE(status) || !m_converter) {
        // The destructor does not run when a constructor throws, so each failing path closes the
        // handle itself; ucnv_close accepts null.
        ucnv_close(m_converter);
        throw Error(QStringLiteral("変換器 %1 を開けません: %2")
                        .arg(QString::fromLatin1(name), QString::fromLatin1(u_errorName(status))));
    }
    if (strict) {
        // ICU's default callback substitutes invalid input, which is why the non-strict case sets
        // nothing.
        ucnv_setToUCallBack(m_converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        if (U_FAILURE(status)) {
            ucnv_close(m_converter);
            throw Error(QStringLiteral("変換器 %1 を設定できません: %2")
                            .arg(QString::fromLatin1(name), QString::fromLatin1(u_errorName(status))));
        }
    }
}

IcuConverter::~IcuConverter() { ucnv_close(m_converter); }

IcuConverter::Status IcuConverter::toUnicode(const char*& source, const char* sourceEnd, char16_t*& target,
                                             char16_t* targetEnd, bool flush, std::int32_t* offsets) {
    UErrorCode status = U_ZERO_ERROR;
    UChar* out = reinterpret_cast<UChar*>(target);
    ucnv_toUnicode(m_converter, &out, reinterpret_cast<UChar*>(targetEnd), &source, sourceEnd, offsets, flush, &status);
    target = reinterpret_cast<char16_t*>(out);
    // Has to come before U_FAILURE, which counts a full buffer as a failure too.
    if (status == U_BUFFER_OVERFLOW_ERROR) return Status::TargetFull;
    if (U_FAILURE(status)) return Status::Invalid;
    return Status::Done;
}

QByteArray IcuConverter::fromUnicode(QStringView text) {
    ucnv_resetFromUnicode(m_converter);
    // Room for the largest output, so one call is enough: 3 units at 2 bytes each reserve 22
    // bytes, and the unused tail is cut off below.
    QByteArray bytes(text.size() * qsizetype(ucnv_getMaxCharSize(m_converter)) + 16, Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    const UChar* source = reinterpret_cast<const UChar*>(text.utf16());
    char* target = bytes.data();
    ucnv_fromUnicode(m_converter, &target, bytes.data() + bytes.size(), &source, source + text.size(), nullptr, true,
                     &status);
    if (U_FAILURE(status))
        throw Error(QStringLiteral("文字コードに変換できません: %1").arg(QString::fromLatin1(u_errorName(status))));
    bytes.truncate(target - bytes.data());
    return bytes;
}

}  // namespace pagrove
