#include "engine/char_refs.h"

#include <algorithm>
#include <array>

namespace pagrove {

namespace {

struct NamedReference {
    QLatin1StringView name;  // between "&" and ";"
    char16_t character;
};

// Names are compared with case, so "&AMP;" stays as written.
constexpr std::array<NamedReference, 5> kNamed{{
    {QLatin1StringView("amp"), u'&'},
    {QLatin1StringView("lt"), u'<'},
    {QLatin1StringView("gt"), u'>'},
    {QLatin1StringView("quot"), u'"'},
    {QLatin1StringView("apos"), u'\''},
}};

constexpr char32_t kReplacement = 0xFFFD;

// The character of "#NN" or "#xHH" (without "&" and ";"), or 0 when it is no number.
char32_t numericReference(QStringView body) {
    if (body.size() < 2 || body[0] != u'#') return 0;
    const bool hex = body[1] == u'x' || body[1] == u'X';
    // "#65" has its digits from index 1, "#x41" from index 2; both give 65.
    const QStringView digits = body.mid(hex ? 2 : 1);
    if (digits.isEmpty()) return 0;
    char32_t value = 0;
    for (const QChar c : digits) {
        const char16_t u = c.unicode();
        int digit = -1;
        if (u >= u'0' && u <= u'9')
            digit = u - u'0';
        else if (hex && u >= u'a' && u <= u'f')
            digit = u - u'a' + 10;
        else if (hex && u >= u'A' && u <= u'F')
            digit = u - u'A' + 10;
        if (digit < 0) return 0;
        // Anything past U+10FFFF is no character; stop counting before the value overflows.
        value = std::min<char32_t>(value * (hex ? 16 : 10) + static_cast<char32_t>(digit), 0x110000);
    }
    // 0 is replaced as well, because returning it would tell the caller that this was no number.
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return kReplacement;
    return value;
}

}  // namespace

QString decodeCharacterReferences(QStringView text) {
    if (!text.contains(u'&')) return text.toString();
    QString out;
    out.reserve(text.size());
    // An "&" far from the next ";" starts no reference (leading zeros are allowed up to a point).
    constexpr qsizetype kLongestBody = 32;
    qsizetype run = 0;        // the text from run on is not yet in out
    qsizetype semicolon = 0;  // the first ";" at or after the last one looked for; -1: none
    for (qsizetype amp = 0; amp < text.size(); ++amp) {
        if (text[amp] != u'&') continue;
        // Each ";" is looked for once: a value of many "&" without ";" stays one pass.
        if (semicolon >= 0 && semicolon <= amp) semicolon = text.indexOf(u';', amp + 1);
        if (semicolon < 0 || semicolon - amp - 1 > kLongestBody) continue;
        const QStringView body = text.sliced(amp + 1, semicolon - amp - 1);
        char32_t decoded = numericReference(body);
        for (const NamedReference& named : kNamed)
            if (body == named.name) decoded = named.character;
        if (decoded == 0) continue;
        out.append(text.sliced(run, amp - run));
        const char32_t ucs4[] = {decoded};
        out.append(QString::fromUcs4(ucs4, 1));
        run = semicolon + 1;
        amp = semicolon;
    }
    out.append(text.sliced(run));
    return out;
}

}  // namespace pagrove
