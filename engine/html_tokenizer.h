#pragma once

#include <functional>

#include <QByteArrayView>
#include <QLatin1StringView>
#include <QList>

namespace pagrove {

// The part of the HTML tokenizer that finds tags, comments and attributes, over the bytes of a
// page: UTF-8, or any code page whose bytes "<", ">", "/", "!", "?", "-", "=", quotes, ASCII
// letters, blank, tab, form feed, CR and LF only ever stand for those characters where a tag,
// comment or attribute can begin (after "<", "</" or white space). Every position is a byte
// offset into the text read. Everything is read in one pass: no input makes it slower than
// linear.

// HTML's white space as the tokenizer reads it (CR counts: it is read as LF).
inline bool isHtmlSpaceByte(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// One attribute of a tag.
struct HtmlAttribute {
    qsizetype spaceBegin;  // where the white space right before the name begins (nameBegin: none)
    qsizetype nameBegin;   // the name, as written (the tokenizer reads it in lower case)
    qsizetype nameEnd;
    qsizetype valueBegin = -1;  // the value inside its quotes; -1: no "=" (the value is empty)
    qsizetype valueEnd = -1;
    qsizetype end;  // after the value and its closing quote
};

struct HtmlToken {
    enum class Kind {
        StartTag,
        EndTag,
        Markup,  // a comment, a doctype, "<?…>" or "</>": no element, no text
    };
    Kind kind;
    qsizetype begin;      // its "<"
    qsizetype end;        // after its ">" (the text's end for a comment without its end)
    QByteArrayView name;  // a tag's name as written; empty for markup
};

// Calls onToken for every tag and comment of text in text order, as the tokenizer reads them from
// the data state: a tag ends at the first ">" outside a quoted attribute value; a comment
// ("<!--") at "-->" or "--!>" ("<!-->" and "<!--->" at once) or the text's end; a doctype,
// "<!…>", "<?…>" and "</" before anything but a letter at the next ">". The content of script,
// style, xmp, iframe, noembed, noframes, textarea and title runs to the element's own end tag
// (in a script not one inside "<!--" and "<script" … "-->") and of plaintext to the text's end:
// it holds no tags. A tag that the text ends inside is no
// tag, and nothing follows it.
void scanHtml(QByteArrayView text, const std::function<void(const HtmlToken&)>& onToken);

// Calls onAttribute for each attribute of the tag at the start of tag (its "<" up to its ">"),
// in order, until it returns false.
void forEachAttribute(QByteArrayView tag, const std::function<bool(const HtmlAttribute&)>& onAttribute);

// The attributes of the tag at the start of tag (its "<" up to its ">"), in order, repeated names
// included (a browser keeps the first of them).
QList<HtmlAttribute> tagAttributes(QByteArrayView tag);

// Whether text is lowerName (ASCII, lower case) in any ASCII letter case.
bool isAsciiCaseless(QByteArrayView text, QLatin1StringView lowerName);

}  // namespace pagrove
