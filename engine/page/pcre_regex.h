#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <QByteArrayView>

namespace pagrove {

enum class RegexEngine {
    Jit,          // PCRE2's JIT compiler where the machine has it, the interpreter elsewhere
    Interpreter,  // always the interpreter
};

// One compiled PCRE2 pattern (8-bit code units). Compile errors throw pagrove::Error.
class PcreRegex {
public:
    enum Option : std::uint32_t {
        Caseless = 1u << 0,
        DotAll = 1u << 1,
        Utf = 1u << 2,
        NewlineAny = 1u << 3,
    };

    PcreRegex(QByteArrayView pattern, std::uint32_t options, RegexEngine engine = RegexEngine::Jit);
    ~PcreRegex();
    PcreRegex(const PcreRegex&) = delete;
    PcreRegex& operator=(const PcreRegex&) = delete;

    bool usesJit() const;

    // Calls onMatch(begin, end) with the byte offsets of every match in subject, each search
    // starting where the previous match ended. In UTF mode the subject is validated once, not
    // on every search; invalid UTF-8 and matching failures throw pagrove::Error.
    void forEachMatch(QByteArrayView subject, const std::function<void(qsizetype begin, qsizetype end)>& onMatch) const;
    // The same, with the first search starting at byte offset from.
    void forEachMatch(QByteArrayView subject, qsizetype from,
                      const std::function<void(qsizetype begin, qsizetype end)>& onMatch) const;
    // The same, with each further search starting where onMatch says: at a byte offset of at
    // least end (in UTF mode on a character's first byte), or nowhere when it answers -1.
    void scan(QByteArrayView subject, qsizetype from,
              const std::function<qsizetype(qsizetype begin, qsizetype end)>& onMatch) const;
    // The end of the first match at or after byte offset at, or -1 (a pattern that begins with
    // \G matches at at or nowhere). With utfChecked the subject's UTF-8 from at on is trusted
    // (an earlier call at or before at checked it); failures throw pagrove::Error. Not const:
    // the calls share one match block, so one object serves one thread.
    qsizetype matchEnd(QByteArrayView subject, qsizetype at, bool utfChecked);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace pagrove
