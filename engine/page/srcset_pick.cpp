/*
 * Chooses one address from a srcset as a screen of fixed size and density 1 would, and evaluates
 * the media queries and sizes this takes. pickSrcsetCandidate has candidatesOf split the srcset
 * and give each candidate a density; for width descriptors that needs the image width which
 * sizesWidth reads from sizes. Conditions in sizes and in mediaMatches share one evaluator:
 * conditionHolds splits a query into tokens, and groupHolds reads a parenthesised one as a nested
 * condition, a range or a feature. Whatever cannot be read comes back as an empty optional or as
 * false, so that the entry is passed over and nothing throws. The string views point into the
 * caller's text, which must outlive them.
 */
#include "engine/page/srcset_pick.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include <QList>

namespace pagrove {

namespace {

bool isSpace(QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f'; }

QStringView trimmed(QStringView text) {
    while (!text.isEmpty() && isSpace(text.front())) text = text.sliced(1);
    while (!text.isEmpty() && isSpace(text.back())) text.chop(1);
    return text;
}

bool equalsCaseless(QStringView text, QLatin1StringView word) { return text.compare(word, Qt::CaseInsensitive) == 0; }

// Splits at the commas outside parentheses.
QList<QStringView> splitTopLevel(QStringView text, QChar separator) {
    QList<QStringView> parts;
    // Depth never falls below 0, so a stray ")" does not hide the separators after it. Empty text
    // gives one empty part.
    int depth = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'(') ++depth;
        if (text[i] == u')' && depth > 0) --depth;
        if (text[i] == separator && depth == 0) {
            parts.append(text.sliced(start, i - start));
            start = i + 1;
        }
    }
    parts.append(text.sliced(start));
    return parts;
}

// A plain decimal number ("1", "-2.5", ".5", "1e3") at the start of text; how much it took.
std::optional<double> leadingNumber(QStringView text, qsizetype& used) {
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) ++i;
    const qsizetype digitsFrom = i;
    while (i < text.size() && text[i].isDigit()) ++i;
    if (i < text.size() && text[i] == u'.') {
        ++i;
        while (i < text.size() && text[i].isDigit()) ++i;
    }
    // Refuses a sign or a point without digits; "5." and ".5" pass.
    if (i == digitsFrom || (i == digitsFrom + 1 && text[digitsFrom] == u'.')) return std::nullopt;
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        // The exponent is taken only if a digit follows, else the "e" belongs to the unit: "1em"
        // uses one character and leaves "em", "1e3px" uses three and leaves "px".
        qsizetype j = i + 1;
        if (j < text.size() && (text[j] == u'+' || text[j] == u'-')) ++j;
        if (j < text.size() && text[j].isDigit()) {
            while (j < text.size() && text[j].isDigit()) ++j;
            i = j;
        }
    }
    bool ok = false;
    const double value = text.first(i).toDouble(&ok);
    if (!ok) return std::nullopt;
    // Set on success only; on failure the caller's value stays as it was.
    used = i;
    return value;
}

// A length with its unit in CSS pixels; a bare number only when it is 0.
std::optional<double> lengthPx(QStringView text) {
    text = trimmed(text);
    qsizetype used = 0;
    const std::optional<double> number = leadingNumber(text, used);
    if (!number) return std::nullopt;
    const QStringView unit = text.sliced(used);
    // "0" is a length, "600" is not.
    if (unit.isEmpty()) return *number == 0 ? std::optional<double>(0) : std::nullopt;
    if (equalsCaseless(unit, QLatin1StringView("px"))) return *number;
    // Both units count from the same fixed font size; font sizes set by the page play no part.
    if (equalsCaseless(unit, QLatin1StringView("em")) || equalsCaseless(unit, QLatin1StringView("rem")))
        return *number * kFontSize;
    if (equalsCaseless(unit, QLatin1StringView("vw"))) return *number * kViewportWidth / 100;
    if (equalsCaseless(unit, QLatin1StringView("vh"))) return *number * kViewportHeight / 100;
    if (equalsCaseless(unit, QLatin1StringView("vmin")))
        return *number * std::min(kViewportWidth, kViewportHeight) / 100;
    if (equalsCaseless(unit, QLatin1StringView("vmax")))
        return *number * std::max(kViewportWidth, kViewportHeight) / 100;
    return std::nullopt;
}

// calc() of lengths and numbers with + - * / and parentheses.
class CalcReader {
public:
    // Recursive descent over one text: sum calls product, product calls factor, and factor calls
    // sum for parentheses. All move m_at past what they have read, so an object reads its text
    // once. Lengths are turned into pixels as they are read, and the arithmetic works on plain
    // doubles.
    explicit CalcReader(QStringView text) : m_text(text) {}
    std::optional<double> read() {
        std::optional<double> value = sum();
        skipSpace();
        // Anything left over makes the whole expression unreadable, not just its tail.
        return m_at == m_text.size() ? value : std::nullopt;
    }

private:
    void skipSpace() {
        while (m_at < m_text.size() && isSpace(m_text[m_at])) ++m_at;
    }
    std::optional<double> sum() {
        // Products are read first, which gives * and / their precedence: "100px - 2 * 10px" is 100
        // - 20 = 80. The loop works from the left, so "10px - 2px - 3px" is 5.
        std::optional<double> value = product();
        for (;;) {
            skipSpace();
            if (!value || m_at >= m_text.size() || (m_text[m_at] != u'+' && m_text[m_at] != u'-')) return value;
            const bool minus = m_text[m_at++] == u'-';
            const std::optional<double> next = product();
            if (!next) return std::nullopt;
            *value += minus ? -*next : *next;
        }
    }
    std::optional<double> product() {
        std::optional<double> value = factor();
        for (;;) {
            skipSpace();
            if (!value || m_at >= m_text.size() || (m_text[m_at] != u'*' && m_text[m_at] != u'/')) return value;
            const bool divide = m_text[m_at++] == u'/';
            const std::optional<double> next = factor();
            // Division by zero gives no value, so no infinity gets into the size.
            if (!next || (divide && *next == 0)) return std::nullopt;
            *value = divide ? *value / *next : *value * *next;
        }
    }
    std::optional<double> factor() {
        skipSpace();
        // Skips the word but not its "(", so a nested calc() is read like plain parentheses.
        if (m_text.sliced(m_at).startsWith(QLatin1StringView("calc("), Qt::CaseInsensitive)) m_at += 4;
        if (m_at < m_text.size() && m_text[m_at] == u'(') {
            ++m_at;
            std::optional<double> value = sum();
            skipSpace();
            // A percentage ends here: in "calc(50% - 10px)" the 50 is read as a number, "%" is no
            // operator, and the ")" is not found.
            if (m_at >= m_text.size() || m_text[m_at] != u')') return std::nullopt;
            ++m_at;
            return value;
        }
        qsizetype used = 0;
        const std::optional<double> number = leadingNumber(m_text.sliced(m_at), used);
        if (!number) return std::nullopt;
        qsizetype end = m_at + used;
        while (end < m_text.size() && m_text[end].isLetter()) ++end;
        const QStringView token = m_text.sliced(m_at, end - m_at);
        m_at = end;
        // A bare number must not go to lengthPx, which refuses any but 0; the 2 in "2 * 10px" is
        // returned here.
        if (used == token.size()) return number;
        return lengthPx(token);
    }

    QStringView m_text;
    qsizetype m_at = 0;
};

std::optional<double> sizeValue(QStringView text) {
    text = trimmed(text);
    // Other functions, such as min() or clamp(), fall through to lengthPx, which finds no number
    // at their start and gives no value.
    if (text.startsWith(QLatin1StringView("calc("), Qt::CaseInsensitive) && text.endsWith(u')'))
        return CalcReader(text).read();
    return lengthPx(text);
}

std::optional<double> resolutionDppx(QStringView text) {
    text = trimmed(text);
    qsizetype used = 0;
    const std::optional<double> number = leadingNumber(text, used);
    if (!number) return std::nullopt;
    const QStringView unit = text.sliced(used);
    // A number without unit is accepted because device-pixel-ratio is read here too. A ratio
    // written as "3/2" leaves "/2" as its unit and gives no value.
    if (unit.isEmpty() || equalsCaseless(unit, QLatin1StringView("x")) ||
        equalsCaseless(unit, QLatin1StringView("dppx")))
        return *number;
    // An inch has 96 CSS pixels, so 192dpi is 2.
    if (equalsCaseless(unit, QLatin1StringView("dpi"))) return *number / 96;
    if (equalsCaseless(unit, QLatin1StringView("dpcm"))) return *number * 2.54 / 96;
    return std::nullopt;
}

bool compare(double a, QStringView op, double b) {
    if (op == u"<") return a < b;
    if (op == u"<=") return a <= b;
    if (op == u">") return a > b;
    if (op == u">=") return a >= b;
    if (op == u"=") return a == b;
    return false;
}

// "name: value" and "name" features.
bool featureHolds(QStringView name, QStringView value) {
    name = trimmed(name);
    value = trimmed(value);
    QString feature = name.toString().toLower();
    QStringView op = u"=";
    for (const char* prefix : {"-webkit-", "min--moz-"}) {
        if (feature.startsWith(QLatin1StringView(prefix))) feature.remove(0, qsizetype(qstrlen(prefix)));
    }
    // Looked for only after "-webkit-" is gone, since that stands in front:
    // "-webkit-min-device-pixel-ratio" ends up as "device-pixel-ratio" with ">=".
    if (feature.startsWith(QLatin1StringView("min-"))) {
        op = u">=";
        feature.remove(0, 4);
    } else if (feature.startsWith(QLatin1StringView("max-"))) {
        op = u"<=";
        feature.remove(0, 4);
    }
    const QString given = value.toString().toLower();
    if (feature == u"width" || feature == u"height") {
        const std::optional<double> length = lengthPx(value);
        // The screen stands on the left: "min-width: 600px" asks whether the viewport width is >=
        // 600. Without a value there is no length and the feature does not hold.
        return length && compare(feature == u"width" ? kViewportWidth : kViewportHeight, op, *length);
    }
    if (feature == u"resolution" || feature == u"device-pixel-ratio") {
        const std::optional<double> dppx = resolutionDppx(value);
        // The screen's density is 1, so "min-resolution: 2dppx" asks 1 >= 2 and fails.
        return dppx && compare(1, op, *dppx);
    }
    // The features below have no order, so a min- or max- prefix on them does not hold.
    if (op != u"=") return false;
    if (feature == u"orientation") return given == u"landscape";
    if (feature == u"prefers-color-scheme") return given == u"light";
    if (feature == u"prefers-reduced-motion") return given == u"no-preference";
    if (feature == u"color") return value.isEmpty();
    return false;
}

// Declared ahead because the functions call each other in a circle: conditionHolds, tokenHolds,
// groupHolds and back for nested parentheses.
bool conditionHolds(QStringView text);

// "width >= 600px", "400px < width <= 700px".
bool rangeHolds(QStringView text) {
    QList<QStringView> parts;
    QList<QStringView> ops;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size();) {
        if (text[i] == u'<' || text[i] == u'>' || text[i] == u'=') {
            parts.append(trimmed(text.sliced(start, i - start)));
            // Two characters for "<=" and ">=", one for "<", ">" and "=".
            const qsizetype length = i + 1 < text.size() && text[i + 1] == u'=' && text[i] != u'=' ? 2 : 1;
            ops.append(text.sliced(i, length));
            i += length;
            start = i;
        } else {
            ++i;
        }
    }
    // There is always one part more than operators, which keeps parts[i + 1] in range below.
    parts.append(trimmed(text.sliced(start)));
    const auto valueOf = [](QStringView part) -> std::optional<double> {
        if (equalsCaseless(part, QLatin1StringView("width"))) return kViewportWidth;
        if (equalsCaseless(part, QLatin1StringView("height"))) return kViewportHeight;
        return lengthPx(part);
    };
    if (ops.isEmpty()) return false;
    // "400px < width <= 700px" gives the parts 400px, width, 700px and the operators < and <=.
    // Each operator compares its two neighbours, and all comparisons must hold.
    for (qsizetype i = 0; i < ops.size(); ++i) {
        const std::optional<double> a = valueOf(parts[i]);
        const std::optional<double> b = valueOf(parts[i + 1]);
        if (!a || !b || !compare(*a, ops[i], *b)) return false;
    }
    return true;
}

// One "( ... )": a nested condition, a feature or a range.
bool groupHolds(QStringView inner) {
    inner = trimmed(inner);
    // Must come before the search for comparison signs: "(width >= 600px) and (color)" contains
    // one but is a condition, not a range.
    if (inner.startsWith(u'(') || inner.startsWith(QLatin1StringView("not"), Qt::CaseInsensitive))
        return conditionHolds(inner);
    if (inner.contains(u'<') || inner.contains(u'>') || inner.contains(u'=')) return rangeHolds(inner);
    const qsizetype colon = inner.indexOf(u':');
    if (colon < 0) return featureHolds(inner, {});
    return featureHolds(inner.first(colon), inner.sliced(colon + 1));
}

// The words and parenthesised groups of a condition, outside parentheses.
QList<QStringView> tokensOf(QStringView text) {
    QList<QStringView> tokens;
    qsizetype i = 0;
    while (i < text.size()) {
        if (isSpace(text[i])) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        if (text[i] == u'(') {
            // Counts nested parentheses, so a group stays one token with all it contains.
            int depth = 0;
            for (; i < text.size(); ++i) {
                if (text[i] == u'(') ++depth;
                if (text[i] == u')' && --depth == 0) break;
            }
            // Steps over the closing ")"; a group that is never closed ends with the text.
            i = std::min(i + 1, text.size());
        } else {
            while (i < text.size() && !isSpace(text[i]) && text[i] != u'(') ++i;
        }
        tokens.append(text.sliced(start, i - start));
    }
    return tokens;
}

bool tokenHolds(QStringView token) {
    // The last character is dropped only if it is a ")", as an unclosed group has none.
    if (token.startsWith(u'(')) return groupHolds(token.sliced(1, token.size() - (token.endsWith(u')') ? 2 : 1)));
    if (equalsCaseless(token, QLatin1StringView("all")) || equalsCaseless(token, QLatin1StringView("screen")))
        return true;
    return false;  // print, speech, or a word without meaning
}

// A condition or a query: [not|only] [type] (group) and|or (group) ...
bool conditionHolds(QStringView text) {
    QList<QStringView> tokens = tokensOf(text);
    bool negate = false;
    // A leading "not" turns the result of the whole condition, not just that of its first token.
    if (!tokens.isEmpty() && equalsCaseless(tokens.front(), QLatin1StringView("not"))) {
        negate = true;
        tokens.removeFirst();
    } else if (!tokens.isEmpty() && equalsCaseless(tokens.front(), QLatin1StringView("only"))) {
        tokens.removeFirst();
    }
    if (tokens.isEmpty()) return false;
    bool holds = tokenHolds(tokens.front());
    // Words and groups alternate, so tokens are taken in pairs from the left, without precedence
    // between "and" and "or": "A or B and C" is read as (A or B) and C.
    for (qsizetype i = 1; i + 1 < tokens.size(); i += 2) {
        const bool next = tokenHolds(tokens[i + 1]);
        if (equalsCaseless(tokens[i], QLatin1StringView("and")))
            holds = holds && next;
        else if (equalsCaseless(tokens[i], QLatin1StringView("or")))
            holds = holds || next;
        else
            return false;
    }
    // Checked before the negation, so that a broken "not screen and" stays false and is not turned
    // into true.
    if (tokens.size() % 2 == 0) return false;  // a dangling "and"
    return negate ? !holds : holds;
}

struct Candidate {
    QStringView address;
    double density;
};

// The candidates of a srcset with their densities, as the HTML parser of srcset reads them.
QList<Candidate> candidatesOf(QStringView srcset, QStringView sizes, bool& anyWidth) {
    // Sets anyWidth but never clears it, so the caller has to pass in false. Candidates that are
    // dropped do not set it.
    QList<Candidate> candidates;
    // Worked out at the first width descriptor and kept, since all candidates share one sizes
    // value.
    std::optional<double> sizesPx;
    qsizetype i = 0;
    const qsizetype n = srcset.size();
    while (i < n) {
        while (i < n && (isSpace(srcset[i]) || srcset[i] == u',')) ++i;
        if (i >= n) break;
        const qsizetype start = i;
        while (i < n && !isSpace(srcset[i])) ++i;
        QStringView address = srcset.sliced(start, i - start);
        QList<QString> descriptors;
        // Only commas at the end of an address separate: "a,b.png 2x" is the address "a,b.png"
        // with a descriptor, while "a.png, b.png 2x" ends the first one without any.
        if (address.endsWith(u',')) {
            while (address.endsWith(u',')) address.chop(1);
        } else {
            QString current;
            bool inParens = false;
            for (; i < n; ++i) {
                const QChar c = srcset[i];
                // Commas and blanks inside parentheses do not end a descriptor or a candidate.
                if (inParens) {
                    if (c == u')') inParens = false;
                    current += c;
                } else if (isSpace(c)) {
                    if (!current.isEmpty()) descriptors.append(std::exchange(current, {}));
                } else if (c == u',') {
                    ++i;
                    break;
                } else {
                    if (c == u'(') inParens = true;
                    current += c;
                }
            }
            if (!current.isEmpty()) descriptors.append(current);
        }
        std::optional<double> width, density, height;
        bool error = false;
        for (const QString& descriptor : std::as_const(descriptors)) {
            // Descriptors are added only when not empty, so back() has a character to give.
            const QChar last = descriptor.back().toLower();
            const QStringView number = QStringView(descriptor).chopped(1);
            bool ok = false;
            if (last == u'w' || last == u'h') {
                const bool digitsOnly =
                    !number.isEmpty() && std::all_of(number.begin(), number.end(), [](QChar c) { return c.isDigit(); });
                const double value = number.toDouble(&ok);
                std::optional<double>& slot = last == u'w' ? width : height;
                // A second width or height, or one next to a density, spoils the candidate, and so
                // does 0.
                if (!digitsOnly || !ok || value <= 0 || slot || density)
                    error = true;
                else
                    slot = value;
            } else if (last == u'x') {
                qsizetype used = 0;
                const std::optional<double> value = leadingNumber(number, used);
                if (!value || used != number.size() || *value < 0 || density || width || height)
                    error = true;
                else
                    density = value;
            } else {
                error = true;
            }
        }
        // A height is accepted only beside a width, and has no effect on the density.
        if (height && !width) error = true;
        // An error drops this candidate alone; reading goes on behind its comma.
        if (error || address.isEmpty()) continue;
        // A candidate without descriptors counts as 1x.
        double shown = 1;
        if (width) {
            anyWidth = true;
            if (!sizesPx) sizesPx = sizesWidth(sizes);
            // 800w shown 400 pixels wide has density 2. With a size of 0 the density is infinite,
            // which avoids a division by zero and still sorts last.
            shown = *sizesPx > 0 ? *width / *sizesPx : INFINITY;
        } else if (density) {
            shown = *density;
        }
        candidates.append({address, shown});
    }
    return candidates;
}

}  // namespace

bool mediaMatches(QStringView media) {
    media = trimmed(media);
    // No media attribute, or a blank one, holds.
    if (media.isEmpty()) return true;
    for (const QStringView query : splitTopLevel(media, u',')) {
        // The commas of a query list mean "or"; an empty query between them does not hold.
        if (conditionHolds(trimmed(query))) return true;
    }
    return false;
}

double sizesWidth(QStringView sizes) {
    for (QStringView entry : splitTopLevel(sizes, u',')) {
        entry = trimmed(entry);
        if (entry.isEmpty()) continue;
        // The size is the last component: a function call or a word.
        qsizetype sizeStart = entry.size();
        // Finds the start of a function call from the back: in "(max-width: 600px) calc(100vw -
        // 20px)" the last ")" leads to the "(" of calc, and the letters before it are added. What
        // stands in front is the condition.
        if (entry.endsWith(u')')) {
            int depth = 0;
            for (qsizetype i = entry.size() - 1; i >= 0; --i) {
                if (entry[i] == u')') ++depth;
                if (entry[i] == u'(' && --depth == 0) {
                    sizeStart = i;
                    break;
                }
            }
            while (sizeStart > 0 && entry[sizeStart - 1].isLetter()) --sizeStart;
        } else {
            while (sizeStart > 0 && !isSpace(entry[sizeStart - 1]) && entry[sizeStart - 1] != u')') --sizeStart;
        }
        const QStringView condition = trimmed(entry.first(sizeStart));
        const std::optional<double> size = sizeValue(entry.sliced(sizeStart));
        // An unreadable or negative size passes the turn to the next entry, even if its condition
        // would hold.
        if (!size || *size < 0) continue;
        if (condition.isEmpty() || conditionHolds(condition)) return *size;
    }
    // When no entry fits, the image counts as wide as the viewport.
    return kViewportWidth;
}

QString pickSrcsetCandidate(QStringView srcset, QStringView sizes, QStringView src) {
    bool anyWidth = false;
    QList<Candidate> candidates = candidatesOf(srcset, sizes, anyWidth);
    const QStringView source = trimmed(src);
    const bool hasOneX =
        std::any_of(candidates.begin(), candidates.end(), [](const Candidate& c) { return c.density == 1; });
    // src joins as the 1x candidate, but not beside width descriptors or when the srcset has a
    // density of 1 itself.
    if (!source.isEmpty() && !anyWidth && !hasOneX) candidates.append({source, 1});
    if (candidates.isEmpty()) return {};
    // Stable, so that of equal densities the one written first wins.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.density < b.density; });
    // The smallest density that is at least 1 wins: 400w, 800w and 1600w at a size of 600px are
    // about 0.67, 1.33 and 2.67, and the 800w address is taken.
    for (const Candidate& candidate : std::as_const(candidates))
        if (candidate.density >= 1) return candidate.address.toString();
    // All are below 1 here, so the sharpest is taken. Searching from the front finds the first
    // written of equals, where back() would give the last.
    const double largest = candidates.back().density;
    for (const Candidate& candidate : std::as_const(candidates))
        if (candidate.density == largest) return candidate.address.toString();
    return {};
}

}  // namespace pagrove
