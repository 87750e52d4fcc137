#include "engine/image_refs.h"

#include "engine/id_uri.h"

namespace pagrove {

namespace {

// Drops everything from the last "/" to the end; without a "/" the text stays as it is.
QString dropLastSegment(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash >= 0 ? path.left(slash) : path;
}

}  // namespace

SiteAddress siteAddressFromUrl(const QString& urlText) {
    const TIdURI uri(urlText);
    return {uri.Protocol() + QStringLiteral("://") + uri.Host(), uri.Path()};
}

QStringList FindImageTags(const QString& pageText) {
    return findImageTags(pageText, RegexEngine::Jit);
}

QStringList findImageTags(const QString& pageText, RegexEngine engine) {
    const PcreRegex pattern("<img .+?>",
                            PcreRegex::Caseless | PcreRegex::DotAll | PcreRegex::Utf | PcreRegex::NewlineAny, engine);
    const QByteArray subject = pageText.toUtf8();
    QStringList tags;
    pattern.forEachMatch(subject, [&](qsizetype begin, qsizetype end) {
        tags.append(QString::fromUtf8(subject.constData() + begin, end - begin));
    });
    return tags;
}

QString ResolveImageAddress(const QString& entry, const QString& siteRoot, const QString& pagePath,
                            const QString& protocolRelativeScheme) {
    QString address = entry;

    // 1. From after the first "src=", or from the 4th character when there is none.
    const qsizetype src = address.indexOf(QLatin1String("src="));
    address = address.mid(src >= 0 ? src + 4 : 3);
    // 2. Up to the first blank.
    const qsizetype blank = address.indexOf(QLatin1Char(' '));
    if (blank >= 0) address.truncate(blank);
    // 3. Without double quotes.
    address.remove(QLatin1Char('"'));
    // 4. Without the closing bracket.
    if (address.endsWith(QLatin1Char('>'))) address.chop(1);

    const QString pathWithoutLastChar = pagePath.left(std::max<qsizetype>(pagePath.size() - 1, 0));
    // 5. Two levels up; the "/" that ends "../../" stays.
    if (address.startsWith(QLatin1String("../../"))) {
        address = siteRoot + dropLastSegment(dropLastSegment(pathWithoutLastChar)) + address.mid(5);
    }
    // 6. One level up.
    if (address.startsWith(QLatin1String("../")))
        address = siteRoot + dropLastSegment(pathWithoutLastChar) + address.mid(2);
    // 7. Same directory.
    if (address.startsWith(QLatin1String("./"))) address = siteRoot + pagePath + address.mid(2);
    // 8. Protocol-relative.
    if (address.startsWith(QLatin1String("//"))) address = protocolRelativeScheme + QLatin1Char(':') + address;
    // 9. Root-relative.
    if (address.startsWith(QLatin1Char('/'))) address = siteRoot + address;
    // 10. Relative to the page's directory unless it already starts with "http".
    if (!address.startsWith(QLatin1String("http"))) address = siteRoot + pagePath + address;
    return address;
}

}  // namespace pagrove
