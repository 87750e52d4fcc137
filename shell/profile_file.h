#pragma once

#include <QHash>
#include <QList>
#include <QString>

namespace pagrove {

// A line-preserving editor for INI ("profile") files. Lines it does not change stay
// byte for byte, also lines that are not in the file's encoding (a Shift_JIS comment in a
// UTF-8 file) and a last odd byte of a UTF-16 file; a key set to the value it already reads
// as is left as it stands. Names are matched without regard to case; a rewritten key keeps
// its place, a new key goes to the end of its section, a new section to the end of the file,
// each ended as most of the file's lines are. Reads files with or without a UTF-8 or UTF-16
// byte-order mark; a UTF-16 file stays UTF-16. A value that would not read back as written
// (blanks around it, enclosing quotes) is written in double quotes. Changes are made in
// memory; save() replaces the file with them in one step.
class ProfileFile {
public:
    static constexpr int kMaxValueLength = 2047;
    // Pagrove's own file stays far below this; a larger one is refused (SkippedFile).
    static constexpr qint64 kMaxFileSize = 1024 * 1024;

    // Reads the file (a missing one reads as empty). Throws SkippedFile for a FIFO, a
    // device or a link to one, which is never read.
    explicit ProfileFile(QString path);

    // The value as the system reader gives it: blanks around it and one pair of
    // enclosing quotes dropped, cut to 2047 characters; fallback when the key is absent.
    QString readString(const QString& section, const QString& key, const QString& fallback) const;
    int readInteger(const QString& section, const QString& key, int fallback) const;
    bool readBool(const QString& section, const QString& key, bool fallback) const;
    bool hasKey(const QString& section, const QString& key) const;

    void setString(const QString& section, const QString& key, const QString& value);
    void setInteger(const QString& section, const QString& key, int value);
    void setBool(const QString& section, const QString& key, bool value);

    // Replaces the file in one step; on failure the earlier file stays and the error is
    // "<path> に書き込めません" (SkippedFile when the file is not a regular file).
    void save() const;

    const QString& path() const { return m_path; }

    // The integer conversion of the reader: optional sign, optional "$", "x", "X", "0x",
    // "0X" prefix; nullopt-like failure reported through ok.
    static int parseInteger(const QString& text, bool* ok);

    enum class Ending : quint8 { None, CrLf, Lf, Cr };  // None: a last line without one

private:
    enum class Encoding { Utf8, Utf8Bom, Utf16Le, Utf16Be };
    // A line as a piece of the text read, or of the texts written since: no string of its own.
    struct Line {
        int start;   // in m_text, or in m_added when added
        int length;  // without the line ending
        bool added;
        Ending ending;
        int byteStart = 0;  // read lines: the bytes they were read from (without the ending), in m_bytes
        int byteLength = 0;
    };

    // Where the first section of a name lies; later ones of that name are never looked at.
    struct SectionSpan {
        int header = 0;      // the line "[name]"
        int lastFilled = 0;  // its last line that is not blank (the header when none)
    };

    void load();
    QByteArray encoded(QStringView text) const;
    void buildIndex();
    void insertLine(int at, const Line& line);
    int findKey(const QString& section, const QString& key) const;
    static QString keyIndexName(const QString& foldedSection, QStringView key);
    QStringView lineText(const Line& line) const;
    Line addedLine(const QString& text, Ending ending);
    Ending defaultEnding() const;

    QString m_path;
    Encoding m_encoding = Encoding::Utf8;
    QByteArray m_bytes;  // the file as read
    int m_markLength = 0;
    QByteArray m_oddByte;  // a UTF-16 file's last byte without its pair, kept at the end
    QString m_text;        // the lines read, decoded one after the other
    QString m_added;       // every line written since, one after the other
    QList<Line> m_lines;
    QHash<QString, SectionSpan> m_sections;  // by case-folded name
    QHash<QString, int> m_keys;              // keyIndexName(): the key's first line in its section
};

}  // namespace pagrove
