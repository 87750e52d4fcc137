/*
 * Shows messages and questions as modal boxes, or hands them to a replacement function when one is
 * installed. Messages and questions each have their own sink, kept in a function-local static;
 * while it is empty the real box runs. Handler errors take the message route: guardHandler()
 * catches them and passes their text to the default error box, so a message sink sees those too.
 */
#include "ui/message_box.h"

#include <QMessageBox>
#include <QPushButton>

#include "ui/maximise_guard.h"

namespace pagrove {

namespace {

MessageSink& currentSink() {
    static MessageSink sink;
    return sink;
}

QMessageBox::Icon iconOf(MessageKind kind) {
    switch (kind) {
    case MessageKind::Error: return QMessageBox::Critical;
    case MessageKind::Warning: return QMessageBox::Warning;
    case MessageKind::Information: return QMessageBox::Information;
    }
    return QMessageBox::NoIcon;
}

std::unique_ptr<QMessageBox> makeBox(QWidget* parent, const ShownMessage& message, QMessageBox::Icon icon) {
    auto box = std::make_unique<QMessageBox>(icon, message.title, QString(), QMessageBox::Ok, parent);
    // A message that holds HTML-like tags shows them as typed; Qt's default would guess whether
    // the text is rich text.
    box->setTextFormat(Qt::PlainText);
    box->setText(keepKatakanaWordsWhole(message.text));
    guardFixedSizeAgainstMaximise(box.get());
    return box;
}

void show(QWidget* parent, const ShownMessage& message, QMessageBox::Icon icon) {
    // The sink gets the text as written, without the word joiners that makeBox() adds.
    if (const MessageSink& sink = currentSink()) {
        sink(message);
        return;
    }
    makeBox(parent, message, icon)->exec();
}

QuestionSink& currentQuestionSink() {
    static QuestionSink sink;
    return sink;
}

}  // namespace

QuestionSink setQuestionSink(QuestionSink sink) {
    QuestionSink previous = std::move(currentQuestionSink());
    currentQuestionSink() = std::move(sink);
    return previous;
}

bool askOkCancel(QWidget* parent, const QString& text) {
    const ShownMessage question{QStringLiteral("確認"), text, MessageKind::Warning};
    if (const QuestionSink& sink = currentQuestionSink()) return sink(question);
    QMessageBox box(QMessageBox::Question, question.title, text, QMessageBox::NoButton, parent);
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(QStringLiteral("キャンセル"), QMessageBox::RejectRole);
    // Enter on the untouched box, Escape and closing it count as cancel; the result is true when
    // OK itself was pressed.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    guardFixedSizeAgainstMaximise(&box);
    box.exec();
    return box.clickedButton() == ok;
}

MessageSink setMessageSink(MessageSink sink) {
    MessageSink previous = std::move(currentSink());
    currentSink() = std::move(sink);
    return previous;
}

std::unique_ptr<QMessageBox> makeMessageBox(QWidget* parent, MessageKind kind, const QString& text) {
    return makeBox(parent, ShownMessage{messageTitle(kind), text, kind}, iconOf(kind));
}

QString keepKatakanaWordsWhole(const QString& text) {
    // The range runs from small ァ to the long-vowel mark ー; the middle dot ・ lies inside it but is
    // left out, so a line may still break there.
    const auto katakana = [](QChar c) { return c.unicode() >= 0x30A1 && c.unicode() <= 0x30FC && c != u'・'; };
    QString out;
    out.reserve(text.size() + text.size() / 4);
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A joiner goes between two katakana neighbours: アイコン gets three and grows from 4 to 7
        // units.
        if (i > 0 && katakana(text[i - 1]) && katakana(text[i])) out += QChar(0x2060);  // word joiner
        out += text[i];
    }
    return out;
}

void showMessageBox(QWidget* parent, MessageKind kind, const QString& text) {
    show(parent, ShownMessage{messageTitle(kind), text, kind}, iconOf(kind));
}

void showDefaultErrorBox(QWidget* parent, const QString& message) {
    show(parent, ShownMessage{defaultErrorTitle(), defaultErrorText(message), MessageKind::Error},
         QMessageBox::Critical);
}

bool guardHandler(QWidget* parent, const std::function<void()>& body) {
    try {
        body();
        return true;
    } catch (...) {
        // currentErrorText() takes no argument, so it has to be called here, while the exception
        // is still being handled.
        showDefaultErrorBox(parent, currentErrorText());
    }
    return false;
}

}  // namespace pagrove
