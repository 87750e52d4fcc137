/*
 * Parses an INI file into lines that point into the bytes and text read, looks keys up through two
 * hash indexes, and writes the lines back. Loading splits the bytes at line ends and then indexes
 * the first section of each name and the first line of each key in it. A setter appends its text
 * to a second buffer and redirects or inserts a line, so the indexes must follow each insertion.
 * Saving copies the bytes of untouched lines and encodes only added text and line endings.
 */
#include "shell/profile_file.h"

#include <limits>

#include <QStringDecoder>
#include <QStringEncoder>
#include "engine/common/error.h"
#include "shell/app_paths.h"
#include "shell/regular_file.h"

namespace pagrove {

namespace {

bool isBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

QStringView trimBlanks(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin])) ++begin;
    while (end > begin && isBlank(text[end - 1])) --end;
    return text.sliced(begin, end - begin);
}

// "[name]" gives name; anything else gives a null view.
QStringView sectionName(QStringView line) {
    const QStringView t = trimBlanks(line);
    if (!t.startsWith(QLatin1Char('['))) return {};
    const qsizetype close = t.indexOf(QLatin1Char(']'));
    if (close < 0) return {};
    // "[]" gives an empty view that is not null, so it still counts as a section, one with an
    // empty name. Text after the first "]" is ignored.
    return trimBlanks(t.sliced(1, close - 1));
}

bool isKeyLine(QStringView line, QStringView* key, QStringView* value) {
    // The first "=" splits the line: "a=b=c" has the key "a" and the value "b=c". The value is
    // passed on untrimmed; readValue() does the rest.
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0) return false;
    const QStringView name = trimBlanks(line.first(eq));
    if (name.startsWith(QLatin1Char(';')) || name.startsWith(QLatin1Char('['))) return false;
    if (key) *key = name;
    if (value) *value = line.sliced(eq + 1);
    return true;
}

QString endingText(ProfileFile::Ending ending) {
    switch (ending) {
    case ProfileFile::Ending::None: return {};
    case ProfileFile::Ending::CrLf: return QStringLiteral("\r\n");
    case ProfileFile::Ending::Lf: return QStringLiteral("\n");
    case ProfileFile::Ending::Cr: return QStringLiteral("\r");
    }
    return {};
}

int hexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

// A value as the reader gives it: blanks around it and one pair of enclosing quotes dropped.
QStringView readValue(QStringView value) {
    value = trimBlanks(value);
    // A single quote character alone is no pair and stays. Blanks inside the quotes survive, since
    // trimming came first.
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && value.back() == first)
            value = value.sliced(1, value.size() - 2);
    }
    return value;
}

// The value as written so that readValue() gives it back.
QString writtenValue(const QString& value) {
    if (value.isEmpty()) return value;
    const QChar first = value.front();
    // A value with its own quotes gets a second pair, because readValue() drops just one: "a" with
    // quotes is written as ""a"" and reads back with its quotes.
    const bool quoted =
        value.size() >= 2 && (first == QLatin1Char('"') || first == QLatin1Char('\'')) && value.back() == first;
    if (quoted || isBlank(first) || isBlank(value.back())) return QLatin1Char('"') + value + QLatin1Char('"');
    return value;
}

}  // namespace

ProfileFile::ProfileFile(QString path) : m_path(std::move(path)) { load(); }

void ProfileFile::load() {
    m_bytes = readRegularFile(m_path, kMaxFileSize);
    // Bytes per code unit: 2 for UTF-16, else 1. A file without a mark is taken as UTF-8.
    int unit = 1;
    if (m_bytes.startsWith("\xFF\xFE")) {
        m_encoding = Encoding::Utf16Le;
        m_markLength = unit = 2;
    } else if (m_bytes.startsWith("\xFE\xFF")) {
        m_encoding = Encoding::Utf16Be;
        m_markLength = unit = 2;
    } else if (m_bytes.startsWith("\xEF\xBB\xBF")) {
        m_encoding = Encoding::Utf8Bom;
        m_markLength = 3;
    }
    qsizetype size = m_bytes.size();
    // With a two-byte mark and five more bytes, the last byte has no partner; it is set aside so
    // that unitAt() never reads past the end.
    if (unit == 2 && (size - m_markLength) % 2 != 0) {
        m_oddByte = m_bytes.right(1);
        --size;
    }
    const auto unitAt = [&](qsizetype at) -> char16_t {
        const auto b0 = static_cast<unsigned char>(m_bytes[at]);
        // Single bytes are enough to find line ends in UTF-8, where every byte of a multi-byte
        // character is 0x80 or more.
        if (unit == 1) return b0;
        const auto b1 = static_cast<unsigned char>(m_bytes[at + 1]);
        return m_encoding == Encoding::Utf16Le ? char16_t(b0 | b1 << 8) : char16_t(b0 << 8 | b1);
    };
    const auto decoded = [&](qsizetype start, qsizetype end) {
        // Bytes that are not valid UTF-8 are replaced here and cannot be recovered from the text,
        // which is why each line also keeps its byte range.
        if (unit == 1) return QString::fromUtf8(m_bytes.constData() + start, end - start);
        QString text(int((end - start) / 2), Qt::Uninitialized);
        for (qsizetype at = start, i = 0; at < end; at += 2, ++i) text[i] = QChar(unitAt(at));
        return text;
    };
    qsizetype start = m_markLength;
    while (start < size) {
        qsizetype end = start;
        while (end < size && unitAt(end) != u'\r' && unitAt(end) != u'\n') end += unit;
        const QString text = decoded(start, end);
        // The start is the text size before this line is appended, so this must come before the
        // append below.
        Line line{int(m_text.size()), int(text.size()), false, Ending::None, int(start), int(end - start)};
        m_text += text;
        if (end < size) {
            // A CR counts as CR LF only when a whole LF unit follows; a CR at the very end of the
            // file is a lone CR.
            if (unitAt(end) == u'\r' && end + unit < size && unitAt(end + unit) == u'\n') {
                line.ending = Ending::CrLf;
                end += 2 * unit;
            } else {
                line.ending = unitAt(end) == u'\r' ? Ending::Cr : Ending::Lf;
                end += unit;
            }
        }
        // A file that ends in a line break gets no extra empty line, so Ending::None occurs just
        // on a last line that stops without a break.
        m_lines.append(line);
        start = end;
    }
    buildIndex();
}

// Adds no byte-order mark; save() copies the original one.
QByteArray ProfileFile::encoded(QStringView text) const {
    switch (m_encoding) {
    case Encoding::Utf8:
    case Encoding::Utf8Bom: return text.toUtf8();
    case Encoding::Utf16Le:
    case Encoding::Utf16Be: break;
    }
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    for (const QChar c : text) {
        const char high = char(c.unicode() >> 8);
        const char low = char(c.unicode() & 0xFF);
        if (m_encoding == Encoding::Utf16Le)
            bytes.append(low).append(high);
        else
            bytes.append(high).append(low);
    }
    return bytes;
}

// A line feed separates the names because lines are split at it and so no name read from the file
// holds one; section "a" with key "bc" cannot be mistaken for "ab" with "c".
QString ProfileFile::keyIndexName(const QString& foldedSection, QStringView key) {
    return foldedSection + QLatin1Char('\n') + key.toString().toCaseFolded();
}

// The view points into m_text or m_added, so it must not be used after addedLine() has grown that
// buffer.
QStringView ProfileFile::lineText(const Line& line) const {
    return QStringView(line.added ? m_added : m_text).sliced(line.start, line.length);
}

// Lines hold offsets, not pointers, so growing the buffer leaves earlier ones valid. The text of a
// line replaced later stays in the buffer, unreferenced.
ProfileFile::Line ProfileFile::addedLine(const QString& text, Ending ending) {
    const Line line{int(m_added.size()), int(text.size()), true, ending};
    m_added += text;
    return line;
}

// One pass over the lines: the first section of each name, and in it the first line of each
// key, which are the ones every lookup finds.
void ProfileFile::buildIndex() {
    m_sections.clear();
    m_keys.clear();
    SectionSpan* current = nullptr;
    QString currentName;
    for (int i = 0; i < m_lines.size(); ++i) {
        const QStringView text = lineText(m_lines[i]);
        const QStringView name = sectionName(text);
        if (!name.isNull()) {
            currentName = name.toString().toCaseFolded();
            // Null for a repeated section, whose lines are then skipped. The pointer into the hash
            // is used only until the next insertion, which might move the entries, and it is set
            // anew then.
            current = m_sections.contains(currentName) ? nullptr : &m_sections[currentName];
            if (current) current->header = current->lastFilled = i;
            continue;
        }
        if (!current) continue;
        QStringView key;
        if (isKeyLine(text, &key, nullptr)) {
            const QString indexName = keyIndexName(currentName, key);
            if (!m_keys.contains(indexName)) m_keys.insert(indexName, i);
        }
        // Comment lines count as filled too, so a new key goes below them.
        if (!trimBlanks(text).isEmpty()) current->lastFilled = i;
    }
}

// Moves every stored index at or after the new line by one: after an insertion at 3, a header at 5
// is at 6. The new line itself is not indexed here; the caller does that.
void ProfileFile::insertLine(int at, const Line& line) {
    m_lines.insert(at, line);
    for (SectionSpan& section : m_sections) {
        if (section.header >= at) ++section.header;
        if (section.lastFilled >= at) ++section.lastFilled;
    }
    for (int& keyLine : m_keys) {
        if (keyLine >= at) ++keyLine;
    }
}

// The ending most lines have (the first of them on a tie): one odd line, such as a first
// line ended by a lone CR, does not decide how the lines added after it end.
ProfileFile::Ending ProfileFile::defaultEnding() const {
    int count[4] = {};
    Ending first = Ending::None;
    for (const Line& line : m_lines) {
        if (line.ending == Ending::None) continue;
        if (first == Ending::None) first = line.ending;
        ++count[int(line.ending)];
    }
    // Without a single line break to go by, as in a new file, CR LF is used.
    if (first == Ending::None) return Ending::CrLf;
    Ending most = first;
    for (const Ending ending : {Ending::CrLf, Ending::Lf, Ending::Cr})
        if (count[int(ending)] > count[int(most)]) most = ending;
    return most;
}

int ProfileFile::findKey(const QString& section, const QString& key) const {
    const auto found = m_keys.constFind(keyIndexName(section.toCaseFolded(), key));
    return found == m_keys.cend() ? -1 : *found;
}

bool ProfileFile::hasKey(const QString& section, const QString& key) const { return findKey(section, key) >= 0; }

QString ProfileFile::readString(const QString& section, const QString& key, const QString& fallback) const {
    const int k = findKey(section, key);
    // The fallback is cut to the same length as a stored value.
    if (k < 0) return fallback.left(kMaxValueLength);
    QStringView value;
    isKeyLine(lineText(m_lines[k]), nullptr, &value);
    return readValue(value).left(kMaxValueLength).toString();
}

// Sets ok to false and returns 0 for text that is not wholly a number or is out of range; blanks
// are not skipped.
int ProfileFile::parseInteger(const QString& text, bool* ok) {
    *ok = false;
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    bool hex = false;
    if (i < text.size() &&
        (text[i] == QLatin1Char('$') || text[i] == QLatin1Char('x') || text[i] == QLatin1Char('X'))) {
        hex = true;
        ++i;
    } else if (i + 1 < text.size() && text[i] == QLatin1Char('0') &&
               (text[i + 1] == QLatin1Char('x') || text[i + 1] == QLatin1Char('X'))) {
        hex = true;
        i += 2;
    }
    // Nothing after the sign or prefix, as in "", "-" or "$", is a failure.
    if (i >= text.size()) return 0;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        // isDigit() also accepts digits of other scripts, hence the ASCII limit.
        const int digit =
            hex ? hexValue(text[i]) : (text[i].isDigit() && text[i].unicode() < 128 ? text[i].unicode() - '0' : -1);
        if (digit < 0) return 0;
        value = value * (hex ? 16 : 10) + digit;
        // Checking after each digit keeps the 64-bit value from overflowing. Decimal may reach
        // 2147483648 here so that "-2147483648" passes; the range check below refuses it without
        // the minus.
        if (value > (hex ? qint64(0xFFFFFFFF) : qint64(std::numeric_limits<int>::max()) + 1)) return 0;
    }
    if (hex) {
        // Hexadecimal covers the 32-bit pattern, so $FFFFFFFF is -1.
        const auto bits = static_cast<quint32>(value);
        const auto signedValue = static_cast<qint32>(bits);
        *ok = true;
        // Negated as unsigned, because the negative of -2147483648 does not fit an int:
        // "-$80000000" gives -2147483648, and "-$1" gives -1.
        return negative ? static_cast<int>(0u - bits) : signedValue;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min()) return 0;
    *ok = true;
    return static_cast<int>(value);
}

int ProfileFile::readInteger(const QString& section, const QString& key, int fallback) const {
    bool ok = false;
    // An absent key reads as empty text, which fails to parse, so absent and malformed values both
    // end in the fallback.
    const int value = parseInteger(readString(section, key, QString()), &ok);
    return ok ? value : fallback;
}

bool ProfileFile::readBool(const QString& section, const QString& key, bool fallback) const {
    // Any integer but 0 is true; a word such as "true" is no integer and gives the fallback.
    return readInteger(section, key, fallback ? 1 : 0) != 0;
}

// Covers three cases: a new section with its key, a key already there, and a new key in a known
// section. Each leaves m_sections and m_keys matching m_lines, as later lookups trust them without
// searching.
void ProfileFile::setString(const QString& section, const QString& key, const QString& value) {
    const QString entry = key + QLatin1Char('=') + writtenValue(value);
    const QString folded = section.toCaseFolded();
    const auto found = m_sections.find(folded);
    if (found == m_sections.end()) {
        // Without an ending the new section header would run on from the last line.
        if (!m_lines.isEmpty() && m_lines.back().ending == Ending::None) m_lines.back().ending = defaultEnding();
        const Ending ending = defaultEnding();
        m_lines.append(addedLine(QLatin1Char('[') + section + QLatin1Char(']'), ending));
        m_lines.append(addedLine(entry, ending));
        const int keyLine = int(m_lines.size()) - 1;
        m_sections.insert(folded, SectionSpan{keyLine - 1, keyLine});
        m_keys.insert(keyIndexName(folded, key), keyLine);
    } else if (const int k = findKey(section, key); k >= 0) {
        QStringView current;
        isKeyLine(lineText(m_lines[k]), nullptr, &current);
        // A value that reads as it is stays as the user wrote it, byte for byte.
        if (readValue(current) != value) m_lines[k] = addedLine(entry, m_lines[k].ending);
    } else {
        // After the section's last non-blank line, so blank lines before the next section stay there.
        const int last = found->lastFilled;
        // Only the file's last line can lack an ending; it needs one before another line follows.
        if (m_lines[last].ending == Ending::None) m_lines[last].ending = defaultEnding();
        insertLine(last + 1, addedLine(entry, defaultEnding()));
        // insertLine() shifts only indexes at or after the new line, so this section's own last
        // line has to be advanced here.
        m_sections[folded].lastFilled = last + 1;
        // Must come after insertLine(), which would otherwise shift this index as well.
        m_keys.insert(keyIndexName(folded, key), last + 1);
    }
}

void ProfileFile::setInteger(const QString& section, const QString& key, int value) {
    setString(section, key, QString::number(value));
}

void ProfileFile::setBool(const QString& section, const QString& key, bool value) {
    setString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void ProfileFile::save() const {
    // Used for any write error, so the user sees the path rather than the underlying reason.
    const Error failure(QStringLiteral("%1 に書き込めません").arg(m_path));
    createSettingsFolderFor(m_path);

    QByteArray bytes = m_bytes.left(m_markLength);
    bytes.reserve(m_bytes.size() + m_added.size() * 2);
    for (const Line& line : m_lines) {
        if (line.added)
            bytes += encoded(lineText(line));
        else
            bytes += QByteArrayView(m_bytes).sliced(line.byteStart, line.byteLength);
        // Encoded like the text, so in a UTF-16 file a line feed takes two bytes.
        bytes += encoded(endingText(line.ending));
    }
    // Goes after all lines, added ones included; anywhere earlier it would put the UTF-16 units
    // behind it out of step.
    bytes += m_oddByte;
    try {
        replaceRegularFile(m_path, bytes);
    } catch (const SkippedFile&) {
        // Passes on with its own message, which says why the file was left alone, instead of the
        // general write error.
        throw;
    } catch (const Error&) {
        throw failure;
    }
}

}  // namespace pagrove
