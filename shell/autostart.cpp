/*
 * Writes and deletes the desktop entry that starts the program at sign-in. createAutostartEntry()
 * makes the folder, has desktopEntryText() build the text and passes it to replaceFile();
 * removeAutostartEntry() deletes the file at the same path. The command goes through two layers of
 * escaping, argument quoting and then string escaping, while the plain path values get only the
 * second.
 */
#include "shell/autostart.h"

#include <QDir>
#include <QFile>

#include "engine/common/error.h"
#include "engine/save/replacing_file.h"
#include "shell/app_paths.h"

namespace pagrove {

namespace {

const QString kEntryName = QStringLiteral("Pagrove.desktop");

// The escapes of a string value: backslash, line breaks, tabs, and a leading blank that
// the reader would otherwise trim.
QString escapeStringValue(const QString& value) {
    QString out;
    out.reserve(value.size() + 8);
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else if (c == QLatin1Char(' ') && i == 0)
            out += QStringLiteral("\\s");
        else
            out += c;
    }
    return out;
}

}  // namespace

QString autostartFolder() {
    const QString config = userConfigFolder();
    return config.isEmpty() ? QString() : config + QStringLiteral("/autostart");
}

QString autostartEntryPath() {
    const QString folder = autostartFolder();
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + kEntryName;
}

// The order of the layers matters, because a reader undoes the string escapes first and the
// quoting after. For a$b%c the quoting gives "a\$b%%c", and the string layer then doubles the
// backslash: "a\\$b%%c". A backslash in the path ends up as four.
QString quoteExecArgument(const QString& argument) {
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        if (c == QLatin1Char('%')) quoted += QLatin1Char('%');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    return escapeStringValue(quoted);
}

QString desktopEntryText(const QString& executable, const QString& workingFolder) {
    // The three values go into one arg() call, which fills all places in a single pass. With
    // chained calls, a path that contains "%2" would have that part replaced by the next value.
    return QStringLiteral(
               "[Desktop Entry]\n"
               "Type=Application\n"
               "Name=Pagrove\n"
               "Comment=Keep local copies of up to ten web pages and their images\n"
               "Comment[ja]=最大10件のウェブページとその画像を手元に保存します\n"
               "Icon=pagrove\n"
               "TryExec=%1\n"
               "Exec=%2\n"
               "Path=%3\n"
               "Terminal=false\n")
        .arg(escapeStringValue(executable), quoteExecArgument(executable), escapeStringValue(workingFolder));
}

void createAutostartEntry(const QString& executable, const QString& workingFolder) {
    const QString folder = autostartFolder();
    if (folder.isEmpty()) throw Error(QStringLiteral("自動起動フォルダが分かりません"));
    // mkpath() also succeeds when the folder already exists, so an error here means it could not
    // be made.
    if (!QDir().mkpath(folder)) throw Error(QStringLiteral("%1 を作成できません").arg(folder));
    // A link named like the entry is replaced, never written through.
    replaceFile(folder + QLatin1Char('/') + kEntryName, desktopEntryText(executable, workingFolder).toUtf8());
}

bool removeAutostartEntry() {
    const QString path = autostartEntryPath();
    // An unknown folder gives an empty path and false without touching the disk. If the entry is a
    // link, the link is removed and its target stays.
    return !path.isEmpty() && QFile::remove(path);
}

}  // namespace pagrove
