#include "engine/page/offline_page.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include <QFile>
#include <QHash>
#include <QSet>

#include "engine/common/error.h"
#include "engine/page/icu_converter.h"
#include "engine/page/image_refs.h"
#include "engine/page/page_text.h"

namespace pagrove {

namespace {

using Spans = QList<std::pair<qsizetype, qsizetype>>;

// A tag as text, with the page byte each of its units began at (and the tag's end byte last).
struct TagText {
    QString text;
    std::vector<qsizetype> byteAt;
};

// A byte range of the page and what takes its place (ASCII text, put in the page's code).
struct Edit {
    qsizetype begin;
    qsizetype end;
    QString replacement;
};

struct Attribute {
    qsizetype leadingSpace;  // where the white space before the name begins
    qsizetype nameBegin;
    qsizetype nameEnd;
    qsizetype valueBegin = -1;  // -1: no value
    qsizetype valueEnd = -1;
    qsizetype end;  // after the value and its closing quote
};

bool isHtmlSpace(QChar c) {
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\t' || u == u'\n' || u == u'\f' || u == u'\r';
}

// The attributes of a tag as a browser splits them, from after the tag name to its ">".
QList<Attribute> attributesOf(const QString& tag, qsizetype nameLength) {
    QList<Attribute> attributes;
    qsizetype i = 1 + nameLength;
    const qsizetype size = tag.endsWith(QLatin1Char('>')) ? tag.size() - 1 : tag.size();
    while (i < size) {
        const qsizetype leadingSpace = i;
        while (i < size && (isHtmlSpace(tag[i]) || tag[i] == QLatin1Char('/'))) ++i;
        if (i >= size) break;
        Attribute attribute{leadingSpace, i, i, -1, -1, i};
        ++i;  // a name may begin with "="
        while (i < size && !isHtmlSpace(tag[i]) && tag[i] != QLatin1Char('/') && tag[i] != QLatin1Char('=')) ++i;
        attribute.nameEnd = attribute.end = i;
        qsizetype j = i;
        while (j < size && isHtmlSpace(tag[j])) ++j;
        if (j < size && tag[j] == QLatin1Char('=')) {
            ++j;
            while (j < size && isHtmlSpace(tag[j])) ++j;
            if (j < size && (tag[j] == QLatin1Char('"') || tag[j] == QLatin1Char('\''))) {
                const qsizetype close = tag.indexOf(tag[j], j + 1);
                attribute.valueBegin = j + 1;
                attribute.valueEnd = close >= 0 && close < size ? close : size;
                attribute.end = std::min(attribute.valueEnd + 1, size);
            } else {
                attribute.valueBegin = j;
                while (j < size && !isHtmlSpace(tag[j])) ++j;
                attribute.valueEnd = attribute.end = j;
            }
            i = attribute.end;
        }
        attributes.append(attribute);
    }
    return attributes;
}

bool hasName(const QString& tag, const Attribute& attribute, QLatin1StringView name) {
    return QStringView(tag)
               .sliced(attribute.nameBegin, attribute.nameEnd - attribute.nameBegin)
               .compare(name, Qt::CaseInsensitive) == 0;
}

// Each span of the page's bytes (from base on) decoded on its own: the page's code keeps the
// bytes of "<" and ">" for those characters alone, so a tag decodes as within the whole page.
QList<TagText> decodeSpans(IcuConverter& converter, QByteArrayView page, qsizetype base, const Spans& spans) {
    QList<TagText> tags;
    std::vector<char16_t> units;
    std::vector<std::int32_t> offsets;
    for (const auto& [begin, end] : spans) {
        const qsizetype length = end - begin;
        units.resize(size_t(length) * 2 + 2);
        offsets.resize(units.size());
        const char* source = page.data() + base + begin;
        char16_t* target = units.data();
        converter.toUnicode(source, page.data() + base + end, target, units.data() + units.size(), true,
                            offsets.data());
        TagText tag;
        const qsizetype count = target - units.data();
        tag.text = QString(reinterpret_cast<const QChar*>(units.data()), count);
        for (qsizetype i = 0; i < count; ++i) tag.byteAt.push_back(base + begin + offsets[size_t(i)]);
        tag.byteAt.push_back(base + end);
        tags.append(std::move(tag));
    }
    return tags;
}

// The page as the tag search reads it when it searches decoded text: every unit with the byte
// its character began at, a dropped mark and what follows a NUL left out.
TagText decodeWhole(const PageDecoding& decoding, QByteArrayView page) {
    IcuConverter converter(decoding.converter, false);
    TagText whole;
    std::vector<char16_t> units(size_t(page.size()) + 16);
    std::vector<std::int32_t> offsets(units.size());
    const char* source = page.data() + decoding.markBytes;
    const char* const sourceEnd = page.data() + page.size();
    IcuConverter::Status status;
    do {
        const qsizetype start = source - page.data();
        char16_t* target = units.data();
        status = converter.toUnicode(source, sourceEnd, target, units.data() + units.size(), true, offsets.data());
        whole.text.append(reinterpret_cast<const QChar*>(units.data()), target - units.data());
        for (qsizetype i = 0; i < target - units.data(); ++i) whole.byteAt.push_back(start + offsets[size_t(i)]);
    } while (status == IcuConverter::Status::TargetFull);
    if (decoding.dropMark && whole.text.startsWith(QChar(0xFEFF))) {
        whole.text.remove(0, 1);
        whole.byteAt.erase(whole.byteAt.begin());
    }
    const qsizetype nul = whole.text.indexOf(QChar(0));
    const qsizetype endByte = nul >= 0 ? whole.byteAt[size_t(nul)] : page.size();
    if (nul >= 0) {
        whole.text.truncate(nul);
        whole.byteAt.resize(size_t(nul));
    }
    whole.byteAt.push_back(endByte);
    return whole;
}

TagText sliceOf(const TagText& whole, qsizetype begin, qsizetype end) {
    TagText tag;
    tag.text = whole.text.sliced(begin, end - begin);
    tag.byteAt.assign(whole.byteAt.begin() + begin, whole.byteAt.begin() + end + 1);
    return tag;
}

// The spans of whole's UTF-8 form, as pieces of whole. UTF-8 offsets become unit indices in one
// walk: the spans come in text order.
QList<TagText> slicesOf(const TagText& whole, const Spans& utf8Spans) {
    QList<TagText> tags;
    qsizetype unit = 0;
    qsizetype byte = 0;
    const auto advanceTo = [&](qsizetype target) {
        while (byte < target && unit < whole.text.size()) {
            const char16_t c = whole.text[unit].unicode();
            if (QChar::isHighSurrogate(c) && unit + 1 < whole.text.size()) {
                byte += 4;
                unit += 2;
            } else {
                byte += c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
                ++unit;
            }
        }
        return unit;
    };
    for (const auto& [begin, end] : utf8Spans) {
        const qsizetype first = advanceTo(begin);
        tags.append(sliceOf(whole, first, advanceTo(end)));
    }
    return tags;
}

struct FoundTags {
    QList<TagText> images;
    QList<TagText> bases;
};

FoundTags findTags(QByteArrayView page, const PageDecoding& decoding) {
    FoundTags found;
    if (decoding.searchesBytes) {
        qsizetype base = decoding.markBytes;
        QByteArrayView content = page.sliced(base);
        if (decoding.utf8) {
            if (decoding.dropMark && content.startsWith("\xEF\xBB\xBF")) {
                content = content.sliced(3);
                base += 3;
            }
            if (!content.isValidUtf8()) return found;
        }
        if (const qsizetype nul = content.indexOf('\0'); nul >= 0) content.truncate(nul);
        IcuConverter converter(decoding.converter, false);
        const TagSpans spans = findTagSpans(content, false);
        found.images = decodeSpans(converter, page, base, spans.images);
        found.bases = decodeSpans(converter, page, base, spans.bases);
    } else {
        const TagText whole = decodeWhole(decoding, page);
        const QByteArray utf8 = whole.text.toUtf8();
        const TagSpans spans = findTagSpans(utf8, true);
        found.images = slicesOf(whole, spans.images);
        found.bases = slicesOf(whole, spans.bases);
    }
    return found;
}

void removeAttributes(const TagText& tag, qsizetype nameLength, QLatin1StringView name, QList<Edit>& edits) {
    for (const Attribute& attribute : attributesOf(tag.text, nameLength)) {
        if (hasName(tag.text, attribute, name))
            edits.append({tag.byteAt[size_t(attribute.leadingSpace)], tag.byteAt[size_t(attribute.end)], QString()});
    }
}

bool isPlainAddressByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           QByteArrayView("-._~!$()*+,;=@").contains(c);
}

}  // namespace

QString relativeFileAddress(const QString& fileName) {
    static const char hex[] = "0123456789ABCDEF";
    QString address;
    for (const char c : QFile::encodeName(fileName)) {
        if (isPlainAddressByte(c)) {
            address += QLatin1Char(c);
        } else {
            const auto byte = static_cast<unsigned char>(c);
            address += QLatin1Char('%');
            address += QLatin1Char(hex[byte >> 4]);
            address += QLatin1Char(hex[byte & 15]);
        }
    }
    return address;
}

QByteArray offlinePage(QByteArrayView page, int codePage, const QStringList& savedNames) {
    const PageDecoding decoding = pageDecoding(page, codePage);
    const FoundTags found = findTags(page, decoding);
    if (found.images.size() != savedNames.size())
        throw Error(QStringLiteral("画像タグの数が合いません（%1 個のタグに %2 個の名前）。")
                        .arg(found.images.size())
                        .arg(savedNames.size()));

    QList<Edit> edits;
    for (qsizetype i = 0; i < savedNames.size(); ++i) {
        if (savedNames[i].isEmpty()) continue;
        const TagText& tag = found.images[i];
        const QList<Attribute> attributes = attributesOf(tag.text, 3);
        // A browser takes the first of repeated attributes.
        const auto src = std::find_if(attributes.begin(), attributes.end(), [&](const Attribute& attribute) {
            return hasName(tag.text, attribute, QLatin1StringView("src"));
        });
        if (src == attributes.end() || src->valueBegin < 0) continue;
        edits.append({tag.byteAt[size_t(src->valueBegin)], tag.byteAt[size_t(src->valueEnd)],
                      relativeFileAddress(savedNames[i])});
        removeAttributes(tag, 3, QLatin1StringView("srcset"), edits);
    }
    if (edits.isEmpty()) return page.toByteArray();
    for (const TagText& base : found.bases) removeAttributes(base, 4, QLatin1StringView("href"), edits);

    std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.begin < b.begin; });
    IcuConverter encoder(decoding.converter, false);
    QByteArray result;
    result.reserve(page.size() + edits.size() * 16);
    qsizetype copied = 0;
    for (const Edit& edit : std::as_const(edits)) {
        result.append(page.sliced(copied, edit.begin - copied));
        result.append(encoder.fromUnicode(edit.replacement));
        copied = edit.end;
    }
    result.append(page.sliced(copied));
    return result;
}

QStringList distinctImageNames(const QStringList& addresses, const QStringList& names) {
    QStringList given;
    QHash<QString, QString> byAddress;
    QSet<QString> taken;  // folded to lower case: one file on a FAT stick
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString& name = names[i];
        const QString& address = i < addresses.size() ? addresses[i] : QString();
        if (name.isEmpty()) {
            given.append(name);
            continue;
        }
        if (const auto earlier = byAddress.constFind(address); earlier != byAddress.cend()) {
            given.append(*earlier);
            continue;
        }
        QString chosen = name;
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        const QString stem = dot > 0 ? name.left(dot) : name;
        const QString extension = dot > 0 ? name.mid(dot) : QString();
        for (int n = 2; taken.contains(chosen.toLower()); ++n)
            chosen = QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(extension);
        taken.insert(chosen.toLower());
        byAddress.insert(address, chosen);
        given.append(chosen);
    }
    return given;
}

}  // namespace pagrove
