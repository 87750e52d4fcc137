#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace pagrove {

// The shift state of a page in a stateful character code (ISO-2022-JP, ISO-2022-KR,
// ISO-2022-CN, HZ-GB-2312), for writing ASCII text into the page's bytes: in such a code the
// same bytes stand for other characters after an escape or shift sequence, so new text must
// switch to ASCII first and give back the state the page's next byte is read in.
class ShiftState {
public:
    // converter: the ICU converter's name the page is read with.
    explicit ShiftState(const char* converter);

    bool stateful() const { return m_kind != Kind::Stateless; }

    // The bytes that take the place of page[begin, end): the ASCII text text, written so that
    // it is read as ASCII and the bytes from end on are read in the state they were read in
    // before. Calls must come in the order of the page, begin after the end of the call before.
    QByteArray replacement(QByteArrayView page, qsizetype begin, qsizetype end, QByteArrayView text);

    // Widens page[begin, end) over the shift sequences right before and after it (not before
    // floor): a decoder that meets two of them in a row reads U+FFFD, so the replacement
    // writes the one sequence needed in their place.
    void widen(QByteArrayView page, qsizetype& begin, qsizetype& end, qsizetype floor) const;

private:
    enum class Kind { Stateless, Iso2022Jp, ShiftOutIn, Hz };

    // The sequence whose state is in force at page[position] (the code's ASCII sequence when
    // none came before).
    QByteArray stateAt(QByteArrayView page, qsizetype position);

    Kind m_kind;
    QByteArray m_ascii;  // the sequence that switches to ASCII
    QByteArray m_state;  // the state in force at m_scanned
    qsizetype m_scanned = 0;
};

}  // namespace pagrove
