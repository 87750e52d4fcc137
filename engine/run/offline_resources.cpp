/*
 * Finds and fetches what a kept page needs, then points the page and its stylesheets at the local
 * files. The constructor seeds the table of addresses and names with the image stage's results;
 * fetch works in waves, where stylesheets saved in one wave supply the addresses of the next. Both
 * rewrites look names up in m_saved, which also keeps an address from being asked for twice.
 * Stylesheets are rewritten at the end of fetch, the page in rewritePage, which therefore has to
 * come after it.
 */
#include "engine/run/offline_resources.h"

#include <optional>

#include <QFile>

#include "engine/common/error.h"
#include "engine/common/log_text.h"
#include "engine/common/mapped_file.h"
#include "engine/page/charset_detector.h"
#include "engine/page/css_refs.h"
#include "engine/page/decoded_text.h"
#include "engine/page/icu_converter.h"
#include "engine/page/offline_page.h"
#include "engine/page/page_edits.h"
#include "engine/page/page_style_refs.h"
#include "engine/page/page_text.h"
#include "engine/page/uri_parts.h"
#include "engine/run/image_fetcher.h"
#include "engine/run/stage_host.h"
#include "engine/save/replacing_file.h"

namespace pagrove {

namespace {

const QChar kIdeographicSpace(0x3000);

bool isHttpAddress(const QString& address) {
    return address.startsWith(QLatin1StringView("http://"), Qt::CaseInsensitive) ||
           address.startsWith(QLatin1StringView("https://"), Qt::CaseInsensitive);
}

// The kept page as the image stage read it.
class KeptPage {
public:
    // m_file must stay declared before m_codePage, whose initializer reads its bytes. The edits
    // can be built only once the code page is known to be valid, hence the optional.
    explicit KeptPage(const QString& pageFile)
        : m_file(pageFile), m_codePage(detectCodePage(m_file.bytes(), kDetectHtml)) {
        if (m_codePage == -1) throw Error(QStringLiteral("文字コードを判定できません。"));
        m_edits.emplace(m_file.bytes(), m_codePage);
    }
    PageStyleRefs findRefs() const { return findPageStyleRefs(m_edits->text(), m_edits->textConverter()); }
    PageEdits& edits() { return *m_edits; }
    QByteArrayView bytes() const { return m_file.bytes(); }

private:
    MappedFile m_file;
    int m_codePage;
    std::optional<PageEdits> m_edits;
};

// A stylesheet's bytes: by its byte-order mark, else its leading @charset, else UTF-8.
struct DecodedSheet {
    QByteArray bytes;
    QByteArray converter;
    DecodedText decoded;
};

// Copies the bytes out and lets the mapping go before decoding, so that a caller can replace the
// file while it still holds the sheet.
DecodedSheet readSheet(const QString& path) {
    DecodedSheet sheet;
    {
        const MappedFile file(path);
        sheet.bytes = file.bytes().toByteArray();
    }
    qsizetype skip = 0;
    sheet.converter = "UTF-8";
    if (sheet.bytes.startsWith("\xEF\xBB\xBF")) {
        skip = 3;
    } else if (sheet.bytes.startsWith("\xFF\xFE")) {
        sheet.converter = "UTF-16LE";
        skip = 2;
    } else if (sheet.bytes.startsWith("\xFE\xFF")) {
        sheet.converter = "UTF-16BE";
        skip = 2;
    } else if (sheet.bytes.startsWith("@charset \"")) {
        // Ten is the length of the text before the name: in @charset "shift_jis"; the close is at
        // 19 and mid(10, 9) gives the name. A missing close is -1 and fails the test, as do an
        // empty name and one of 50 bytes or more; UTF-8 then stays.
        const qsizetype close = sheet.bytes.indexOf("\";", 10);
        const QByteArray name = close > 10 && close < 60 ? sheet.bytes.mid(10, close - 10) : QByteArray();
        // UTF-16 named here is a mistake a browser reads as UTF-8.
        if (!name.isEmpty() && !name.toLower().startsWith("utf-16")) {
            try {
                const IcuConverter probe(name.constData(), false);
                sheet.converter = name;
            } catch (const Error&) {
            }
        }
    }
    // The byte-order mark is left out of the text but stays in bytes, which rewriteStylesheets
    // edits by offset and writes back.
    sheet.decoded = decodeWithOffsets(sheet.bytes, sheet.converter.constData(), skip);
    return sheet;
}

}  // namespace

OfflineResources::OfflineResources(const QString& pageFile, const std::optional<WebUrl>& base,
                                   const QString& protocolRelativeScheme, const QStringList& imageAddresses,
                                   const QStringList& imageNames, const QStringList& savedNames)
    : m_pageFile(pageFile),
      m_folder(pageFile.section(QLatin1Char('/'), 0, -2)),
      m_base(base),
      m_scheme(protocolRelativeScheme) {
    // The page's own name is taken: nothing kept for it may replace it.
    m_knownAddresses.append(QString());
    m_knownNames.append(pageFile.section(QLatin1Char('/'), -1));
    for (qsizetype i = 0; i < imageAddresses.size(); ++i) {
        m_knownAddresses.append(imageAddresses[i]);
        m_knownNames.append(i < imageNames.size() ? imageNames[i] : QString());
        // An address may be listed more than once. A saved name replaces an empty one but not the
        // reverse: a.png followed by an empty entry leaves a.png.
        if (!m_saved.contains(imageAddresses[i]) || !savedNames.value(i).isEmpty())
            m_saved.insert(imageAddresses[i], savedNames.value(i));
    }
}

void OfflineResources::fetch(int num, const QStringList& extra, HttpClient& http, StageHost& host,
                             const QList<SavedPage>& savedPages) {
    m_num = num;
    QList<Wanted> wave;
    try {
        const KeptPage page(m_pageFile);
        const PageStyleRefs refs = page.findRefs();
        const auto add = [&](const QList<PageRef>& found, bool stylesheet) {
            for (const PageRef& ref : found)
                wave.append({resolvePageReference(ref.address, m_base, m_scheme), stylesheet, 1});
        };
        // fetchWave takes the first entry of an address, so stylesheets go first: one that is also
        // named as an icon is still read for its own references.
        add(refs.stylesheets, true);
        add(refs.styleImports, true);
        add(refs.icons, false);
        add(refs.styleUrls, false);
        add(refs.pictureSources, false);
    } catch (const std::exception& error) {
        host.appendLog(QStringLiteral("[失敗] オフライン表示用のファイルを探せません。") +
                       QString::fromUtf8(error.what()) + kIdeographicSpace + escapeControls(m_pageFile));
        return;
    }
    for (const QString& address : extra) wave.append({address, false, 1});
    // Ends because fetchWave skips addresses it already knows and imports stop at kMaxImportDepth.
    // next is a list of its own since fetchWave keeps pointers into wave.
    while (!wave.isEmpty()) {
        QList<Wanted> next;
        fetchWave(wave, next, http, host, savedPages);
        wave = std::move(next);
    }
    // Waits for the last wave: a reference can be renamed only once the outcome of its address is
    // known, and two sheets may import each other.
    m_sheetRefsRewritten = rewriteStylesheets(host);
}

void OfflineResources::fetchWave(const QList<Wanted>& wave, QList<Wanted>& next, HttpClient& http, StageHost& host,
                                 const QList<SavedPage>& savedPages) {
    QStringList addresses;
    QList<const Wanted*> wanted;
    QStringList names;
    for (const Wanted& item : wave) {
        // An inline resource is part of its stylesheet already; each address is asked for once.
        if (!isHttpAddress(item.address) || m_saved.contains(item.address)) continue;
        // Marked before the fetch so that a second entry for the address in the same wave is
        // skipped.
        m_saved.insert(item.address, QString());
        addresses.append(item.address);
        wanted.append(&item);
        names.append(UriParts(item.address).document());
    }
    if (addresses.isEmpty()) return;
    if (!m_headerShown) {
        m_headerShown = true;
        host.appendLog(QString());
        host.appendLog(
            QStringLiteral("------------------スタイルシート等 DownLoad[ %1 ]--------------------------------------")
                .arg(m_num));
    }
    // Naming runs over the full list, page and images included, so that new files can be kept
    // apart from earlier ones. With 3 names known and 2 added, mid(3) picks the 2 that belong to
    // this wave.
    const qsizetype known = m_knownAddresses.size();
    m_knownAddresses += addresses;
    m_knownNames += names;
    m_knownNames = distinctImageNames(m_knownAddresses, m_knownNames);
    names = m_knownNames.mid(known);

    const QStringList saved = fetchImages(addresses, names, m_folder, http, host, savedPages);
    for (qsizetype i = 0; i < addresses.size(); ++i) {
        m_saved.insert(addresses[i], saved[i]);
        if (!saved[i].isEmpty() && wanted[i]->stylesheet) {
            m_sheets.append({addresses[i], saved[i]});
            try {
                readStylesheet(addresses[i], saved[i], wanted[i]->depth, next);
            } catch (const std::exception&) {
                // Unreadable just after saving: the rewrite says why.
            }
        }
    }
}

// References in a stylesheet resolve against the stylesheet's own address, not the page's. They
// are queued unfiltered; fetchWave drops the inline and known ones.
void OfflineResources::readStylesheet(const QString& address, const QString& name, int depth, QList<Wanted>& next) {
    const DecodedSheet sheet = readSheet(m_folder + QLatin1Char('/') + name);
    const std::optional<WebUrl> base = resolveBaseAddress(address, std::nullopt, m_scheme);
    for (const CssRef& ref : findCssRefs(sheet.decoded.text)) {
        const bool import = ref.kind == CssRef::Kind::Import;
        // A sheet linked from the page has depth 1 and its imports depth 2. At depth 8 further
        // imports are dropped, while url() files are still queued.
        if (import && depth >= kMaxImportDepth) continue;
        next.append({resolvePageReference(ref.value, base, m_scheme), import, depth + 1});
    }
}

int OfflineResources::rewriteStylesheets(StageHost& host) const {
    int rewritten = 0;
    for (const Sheet& sheet : m_sheets) {
        const QString path = m_folder + QLatin1Char('/') + sheet.name;
        try {
            const DecodedSheet css = readSheet(path);
            const std::optional<WebUrl> base = resolveBaseAddress(sheet.address, std::nullopt, m_scheme);
            QList<ByteEdit> edits;
            for (const CssRef& ref : findCssRefs(css.decoded.text)) {
                // Empty both for an address that was not asked for and for one that was not saved;
                // either way the reference stays as written.
                const QString name = m_saved.value(resolvePageReference(ref.value, base, m_scheme));
                if (name.isEmpty()) continue;
                const QString address = cssFileAddress(name);
                if (QStringView(css.decoded.text).sliced(ref.begin, ref.end - ref.begin) == address) continue;
                // Positions in the text are UTF-16 units, while the edits need byte offsets: a
                // leading あ in a UTF-8 sheet is one unit but three bytes.
                edits.append({css.decoded.byteAt[size_t(ref.begin)], css.decoded.byteAt[size_t(ref.end)], address});
            }
            if (edits.isEmpty()) continue;
            const QByteArray bytes = applyByteEdits(css.bytes, edits, css.converter.constData());
            if (bytes != css.bytes) replaceFile(path, bytes);
            // Counted after the replacement, so a sheet that could not be written adds nothing.
            rewritten += int(edits.size());
        } catch (const std::exception& error) {
            host.appendLog(QStringLiteral("[失敗] オフライン表示用にスタイルシートを書き換えられません。") +
                           QString::fromUtf8(error.what()) + kIdeographicSpace + escapeControls(path));
        }
    }
    return rewritten;
}

void OfflineResources::rewritePage(StageHost& host) const {
    int rewritten = m_sheetRefsRewritten;
    try {
        QByteArray bytes;
        {
            // Scoped so that the mapping is closed before replaceFile works on the same file.
            KeptPage page(m_pageFile);
            const PageStyleRefs refs = page.findRefs();
            QList<PageEdits::Edit> edits;
            // Set even when the page already has the right text, because the base address has to
            // go in that case too.
            bool named = false;
            const QByteArrayView text = page.edits().text();
            const auto name = [&](const QList<PageRef>& found, QString (*address)(const QString&)) {
                for (const PageRef& ref : found) {
                    const QString saved = m_saved.value(resolvePageReference(ref.address, m_base, m_scheme));
                    if (saved.isEmpty()) continue;
                    named = true;
                    // The comparison and the edit work on bytes. toLatin1 loses characters outside
                    // Latin-1, so address has to return text without them.
                    const QByteArray replacement = address(saved).toLatin1();
                    if (text.sliced(ref.begin, ref.end - ref.begin) != replacement)
                        edits.append({ref.begin, ref.end, replacement});
                }
            };
            name(refs.stylesheets, relativeFileAddress);
            name(refs.icons, relativeFileAddress);
            name(refs.styleImports, cssFileAddress);
            name(refs.styleUrls, cssFileAddress);
            // A comma in a srcset would split the name.
            name(refs.pictureSources, [](const QString& saved) {
                return relativeFileAddress(saved).replace(u',', QLatin1StringView("%2C"));
            });
            if (!named) return logRewritten(host, rewritten);
            rewritten += int(edits.size());
            // A remaining base would send the relative names to the site instead of the folder.
            // These edits are added after the count: 3 references and 1 base add 3.
            for (const auto& [begin, end] : refs.baseHrefs) edits.append({begin, end, {}});
            bytes = page.edits().apply(edits);
            if (bytes == page.bytes()) return logRewritten(host, rewritten);
        }
        replaceFile(m_pageFile, bytes);
    } catch (const std::exception& error) {
        host.appendLog(QStringLiteral("[失敗] オフライン表示用にページを書き換えられません。") +
                       QString::fromUtf8(error.what()) + kIdeographicSpace + escapeControls(m_pageFile));
    }
    logRewritten(host, rewritten);
}

void OfflineResources::logRewritten(StageHost& host, int rewritten) {
    if (rewritten > 0)
        host.appendLog(
            QStringLiteral("オフライン表示用に %1 個のスタイルシート等の参照を保存ファイルに書き換えました。")
                .arg(rewritten));
}

}  // namespace pagrove
