#pragma once

#include <functional>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

namespace pagrove {

// A kept page made to show its images from the folder it sits in.

// The page rewritten, and how many src values changed.
struct OfflinePage {
    QByteArray page;
    int changedSources = 0;
};

// The page with the src value of each image tag replaced by the file its image was saved as.
// savedNames holds one entry per image tag that findPageTags finds in page (read in codePage,
// as detectCodePage found it), in the same order: the file name beside the page, or empty for
// an image that was not saved (its tag keeps its address). The tags and attributes are read
// as the HTML tokenizer reads them (engine/html_tokenizer.h); only the value of the first src
// attribute changes. On a tag that gets a name, srcset attributes are removed (a browser would
// prefer them); once any tag got one, the href of every <base> tag is removed, so that the
// names resolve beside the page. A removed attribute leaves the tag's other attributes as the
// tokenizer read them. Every other byte stays as it was, in the page's own character code; in
// a stateful code (ISO-2022-JP) the new text switches to ASCII and back to the state the next
// byte was read in. Where the page is decoded for the tag search, consumed(n) is told as for
// decodePageToUtf8 (engine/page_text.h); the bytes are read once more afterwards. Throws
// pagrove::Error when savedNames does not match the tags or the code page has no converter.
OfflinePage offlinePage(QByteArrayView page, int codePage, const QStringList& savedNames,
                        const std::function<void(qsizetype consumed)>& consumed = {});

// The file name as a relative address: percent-encoded (UTF-8, as a browser reads a file
// address) except letters, digits and - . _ ~ ! $ ( ) * + , ; = @, so that blanks, "#", "?",
// "%", ":", quotes and "&" keep no meaning of their own in the address or the attribute.
QString relativeFileAddress(const QString& fileName);

// The names the images are saved under when the page is kept for offline reading: each
// address's own name, except that a later, different address with a name already given
// ("a.png", letter case aside) gets the first free "a (2).png", "a (3).png", …; the same
// address again gets the same name. Empty names stay empty. names[i] belongs to addresses[i].
QStringList distinctImageNames(const QStringList& addresses, const QStringList& names);

}  // namespace pagrove
