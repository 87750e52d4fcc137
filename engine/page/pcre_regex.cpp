/*
 * Compiles a PCRE2 pattern and runs it over byte ranges, turning the library's error codes into
 * Error exceptions. The constructor compiles the pattern and, if asked, its JIT code, which
 * pcre2_match then uses by itself. Both forEachMatch overloads go through scan, which holds the
 * search loop and the stepping past empty matches. matchEnd makes a single search and keeps its
 * match block in Impl from call to call, while scan makes a block of its own.
 */
#include "engine/page/pcre_regex.h"

// Must stand before the include: it makes the plain pcre2_ names mean the 8-bit library.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <QString>

#include "engine/common/error.h"

namespace pagrove {

namespace {

QString pcreMessage(int code) {
    PCRE2_UCHAR buffer[256];
    const int length = pcre2_get_error_message(code, buffer, sizeof buffer);
    // A negative length means PCRE2 gave no complete message, so the bare number is shown.
    if (length < 0) return QStringLiteral("PCRE2 error %1").arg(code);
    return QString::fromUtf8(reinterpret_cast<const char*>(buffer), length);
}

struct CodeDeleter {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataDeleter {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

}  // namespace

struct PcreRegex::Impl {
    std::unique_ptr<pcre2_code, CodeDeleter> code;
    bool jit = false;
    // Tells scan whether stepping by one character may take several bytes.
    bool utf = false;
    std::unique_ptr<pcre2_match_data, MatchDataDeleter> matchEndData;  // made at the first matchEnd
};

PcreRegex::PcreRegex(QByteArrayView pattern, std::uint32_t options, RegexEngine engine)
    : m_impl(std::make_unique<Impl>()) {
    std::uint32_t compileOptions = 0;
    if (options & Caseless) compileOptions |= PCRE2_CASELESS;
    if (options & DotAll) compileOptions |= PCRE2_DOTALL;
    if (options & Utf) compileOptions |= PCRE2_UTF;

    // Needed only while compiling; the newline setting has no option bit and is passed through
    // this context.
    std::unique_ptr<pcre2_compile_context, void (*)(pcre2_compile_context*)> context(
        pcre2_compile_context_create(nullptr), pcre2_compile_context_free);
    if (!context) throw Error(QStringLiteral("正規表現のコンテキストを作成できません"));
    if (options & NewlineAny) pcre2_set_newline(context.get(), PCRE2_NEWLINE_ANY);

    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    // The length is passed along, so the pattern needs no terminating NUL. On failure errorOffset
    // is a byte position in the pattern.
    m_impl->code.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()),
                                     static_cast<PCRE2_SIZE>(pattern.size()), compileOptions, &errorCode, &errorOffset,
                                     context.get()));
    if (!m_impl->code) {
        throw Error(QStringLiteral("正規表現 \"%1\" をコンパイルできません (位置 %2): %3")
                        .arg(QString::fromUtf8(pattern.data(), pattern.size()))
                        .arg(errorOffset)
                        .arg(pcreMessage(errorCode)));
    }
    m_impl->utf = (options & Utf) != 0;
    // A machine or build without JIT support answers with an error; the interpreter then serves.
    if (engine == RegexEngine::Jit) m_impl->jit = pcre2_jit_compile(m_impl->code.get(), PCRE2_JIT_COMPLETE) == 0;
}

// Defined here, where Impl is complete, because the unique_ptr has to delete it.
PcreRegex::~PcreRegex() = default;

bool PcreRegex::usesJit() const { return m_impl->jit; }

void PcreRegex::forEachMatch(QByteArrayView subject, const std::function<void(qsizetype, qsizetype)>& onMatch) const {
    forEachMatch(subject, 0, onMatch);
}

void PcreRegex::forEachMatch(QByteArrayView subject, qsizetype from,
                             const std::function<void(qsizetype, qsizetype)>& onMatch) const {
    // Answering end makes scan go on right behind the match; empty matches are left to scan.
    scan(subject, from, [&](qsizetype begin, qsizetype end) {
        onMatch(begin, end);
        return end;
    });
}

void PcreRegex::scan(QByteArrayView subject, qsizetype from,
                     const std::function<qsizetype(qsizetype, qsizetype)>& onMatch) const {
    // A block for each call keeps scan const and lets onMatch start another search on the same
    // object without overwriting this one's result.
    std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(
        pcre2_match_data_create_from_pattern(m_impl->code.get(), nullptr));
    if (!data) throw Error(QStringLiteral("正規表現の照合領域を確保できません"));

    const auto* text = reinterpret_cast<PCRE2_SPTR>(subject.data());
    const auto length = static_cast<PCRE2_SIZE>(subject.size());
    // pcre2_match checks the UTF-8 of the subject from the start offset to its end on every
    // call; checked once, a scan over a large page stays linear.
    std::uint32_t matchOptions = 0;
    // A negative from counts as 0; one past the end of subject finds nothing.
    auto offset = static_cast<PCRE2_SIZE>(std::max<qsizetype>(from, 0));
    // Equality is let in so that an empty match at the very end is found.
    while (offset <= length) {
        const int rc = pcre2_match(m_impl->code.get(), text, length, offset, matchOptions, data.get(), nullptr);
        if (rc == PCRE2_ERROR_NOMATCH) return;
        if (rc < 0) throw Error(QStringLiteral("正規表現の照合に失敗しました: %1").arg(pcreMessage(rc)));
        // Reached only after a call succeeded, so invalid UTF-8 has thrown by now.
        matchOptions |= PCRE2_NO_UTF_CHECK;

        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
        const PCRE2_SIZE begin = ovector[0];
        const PCRE2_SIZE end = ovector[1];
        const qsizetype next = onMatch(static_cast<qsizetype>(begin), static_cast<qsizetype>(end));
        if (next < 0) return;
        // An answer below end is raised to end, so the scan never goes back into a match.
        offset = std::max(static_cast<PCRE2_SIZE>(next), end);
        // With "a*" on "baa" the matches are 0-0, 1-3 and 3-3: after the first the offset moves
        // from 0 to 1, after the last the scan stops.
        if (offset == begin) {
            // An empty match would be found again at the same place: step over one character.
            if (offset == length) return;
            ++offset;
            // Bytes of the form 10xxxxxx continue a character. They are skipped because the next
            // search no longer checks UTF-8 and must start on a first byte.
            if (m_impl->utf) {
                while (offset < length && (text[offset] & 0xC0) == 0x80) ++offset;
            }
        }
    }
}

qsizetype PcreRegex::matchEnd(QByteArrayView subject, qsizetype at, bool utfChecked) {
    std::unique_ptr<pcre2_match_data, MatchDataDeleter>& data = m_impl->matchEndData;
    // Made once and reused, which spares an allocation on each later call.
    if (!data) data.reset(pcre2_match_data_create_from_pattern(m_impl->code.get(), nullptr));
    if (!data) throw Error(QStringLiteral("正規表現の照合領域を確保できません"));
    // An offset beyond the subject is an error to PCRE2 and throws, where scan would just find
    // nothing.
    const int rc = pcre2_match(m_impl->code.get(), reinterpret_cast<PCRE2_SPTR>(subject.data()),
                               static_cast<PCRE2_SIZE>(subject.size()), static_cast<PCRE2_SIZE>(at),
                               utfChecked ? PCRE2_NO_UTF_CHECK : 0, data.get(), nullptr);
    if (rc == PCRE2_ERROR_NOMATCH) return -1;
    if (rc < 0) throw Error(QStringLiteral("正規表現の照合に失敗しました: %1").arg(pcreMessage(rc)));
    return static_cast<qsizetype>(pcre2_get_ovector_pointer(data.get())[1]);
}

}  // namespace pagrove
