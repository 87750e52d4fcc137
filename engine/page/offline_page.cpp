#include "engine/page/offline_page.h"

#include <algorithm>
#include <utility>

#include <QFile>
#include <QHash>
#include <QSet>

#include "engine/common/error.h"
#include "engine/common/percent_encoding.h"
#include "engine/page/html_tokenizer.h"
#include "engine/page/icu_converter.h"
#include "engine/page/image_refs.h"
#include "engine/page/page_edits.h"
#include "engine/page/page_text.h"
#include "engine/page/shift_state.h"

namespace pagrove {

namespace {

// A change of the text the tags were read in: the range [begin, end) and the ASCII text that
// takes its place.
using Edit = PageEdits::Edit;

// The attributes of the tag at text[begin, end), their offsets into text.
QList<HtmlAttribute> attributesAt(QByteArrayView text, std::pair<qsizetype, qsizetype> span) {
    QList<HtmlAttribute> attributes = tagAttributes(text.sliced(span.first, span.second - span.first));
    for (HtmlAttribute& attribute : attributes) {
        for (qsizetype* offset : {&attribute.spaceBegin, &attribute.nameBegin, &attribute.nameEnd, &attribute.end})
            *offset += span.first;
        if (attribute.valueBegin >= 0) {
            attribute.valueBegin += span.first;
            attribute.valueEnd += span.first;
        }
    }
    return attributes;
}

bool hasName(QByteArrayView text, const HtmlAttribute& attribute, QLatin1StringView name) {
    return isAsciiCaseless(text.sliced(attribute.nameBegin, attribute.nameEnd - attribute.nameBegin), name);
}

// Takes every attribute named name out of the tag so that the tokenizer reads the others as
// before: with the white space before it when white space or ">" still follows (a "/" would join
// an unquoted value before it); where "=" follows (it would become the value of what stands
// before) or a name without value stands before it (the white space and "=" of a later attribute
// would give it one), a "/" takes its place, which ends the name before it and starts nothing.
void removeAttributes(QByteArrayView text, std::pair<qsizetype, qsizetype> span, QLatin1StringView name,
                      QList<Edit>& edits) {
    const QList<HtmlAttribute> attributes = attributesAt(text, span);
    for (qsizetype i = 0; i < attributes.size(); ++i) {
        const HtmlAttribute& attribute = attributes[i];
        if (!hasName(text, attribute, name)) continue;
        const char next = text[attribute.end];  // the tag's ">" comes later at the latest
        const bool bareBefore = i > 0 && attributes[i - 1].valueBegin < 0;
        if (bareBefore || next == '=')
            edits.append({attribute.nameBegin, attribute.end, QByteArray("/")});
        else if (isHtmlSpaceByte(next) || next == '>')
            edits.append({attribute.spaceBegin, attribute.end, QByteArray()});
        else
            edits.append({attribute.nameBegin, attribute.end, QByteArray()});
    }
}

bool isPlainAddressByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           QByteArrayView("-._~!$()*+,;=@").contains(c);
}

}  // namespace

QString relativeFileAddress(const QString& fileName) {
    QString address;
    for (const char c : QFile::encodeName(fileName)) {
        if (isPlainAddressByte(c))
            address += QLatin1Char(c);
        else
            appendPercentEncoded(address, QByteArrayView(&c, 1));
    }
    return address;
}

OfflinePage offlinePage(QByteArrayView page, int codePage, const QStringList& savedNames,
                        const std::function<void(qsizetype consumed)>& consumed) {
    // The text the tags are read in, as findPageTags reads it.
    PageEdits pageEdits(page, codePage, consumed);
    const QByteArrayView text = pageEdits.text();
    const TagSpans spans = findTagSpans(text);
    if (spans.images.size() != savedNames.size())
        throw Error(QStringLiteral("画像タグの数が合いません（%1 個のタグに %2 個の名前）。")
                        .arg(spans.images.size())
                        .arg(savedNames.size()));

    QList<Edit> edits;
    int changed = 0;
    bool named = false;
    for (qsizetype i = 0; i < savedNames.size(); ++i) {
        if (savedNames[i].isEmpty()) continue;
        const QList<HtmlAttribute> attributes = attributesAt(text, spans.images[i]);
        // A browser takes the first of repeated attributes.
        const auto src = std::find_if(attributes.begin(), attributes.end(), [&](const HtmlAttribute& attribute) {
            return hasName(text, attribute, QLatin1StringView("src"));
        });
        if (src == attributes.end() || src->valueBegin < 0) continue;
        named = true;
        const QByteArray address = relativeFileAddress(savedNames[i]).toLatin1();
        if (text.sliced(src->valueBegin, src->valueEnd - src->valueBegin) != address) {
            edits.append({src->valueBegin, src->valueEnd, address});
            ++changed;
        }
        removeAttributes(text, spans.images[i], QLatin1StringView("srcset"), edits);
    }
    if (named)
        for (const auto& span : spans.bases) removeAttributes(text, span, QLatin1StringView("href"), edits);
    if (edits.isEmpty()) return {page.toByteArray(), changed};
    return {pageEdits.apply(std::move(edits)), changed};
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
