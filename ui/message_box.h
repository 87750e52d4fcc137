#pragma once

#include <exception>
#include <functional>
#include <memory>

#include <QString>

#include "engine/run/message_kind.h"
#include "shell/message_text.h"

class QMessageBox;
class QWidget;

namespace pagrove {

// Every message box of the program goes through here, so tests and unattended runs
// can see them without a modal loop.
struct ShownMessage {
    QString title;
    QString text;
    MessageKind kind;
};

using MessageSink = std::function<void(const ShownMessage&)>;

// Replaces the modal box by the sink (nullptr restores the box). Returns the previous sink.
MessageSink setMessageSink(MessageSink sink);

// Answers a question instead of the modal box: true for OK.
using QuestionSink = std::function<bool(const ShownMessage&)>;
QuestionSink setQuestionSink(QuestionSink sink);

// A modal question with the buttons OK and キャンセル (the default), title "確認": true for OK.
bool askOkCancel(QWidget* parent, const QString& text);

// A modal box: one OK button, the icon of its kind and the title "エラー", "警告" or "情報".
void showMessageBox(QWidget* parent, MessageKind kind, const QString& text);

// The box showMessageBox() runs, not yet shown.
std::unique_ptr<QMessageBox> makeMessageBox(QWidget* parent, MessageKind kind, const QString& text);

// The text as a box shows it: a word in katakana (アイコン, システムトレイ) is joined so that the
// box's wrapping, which may break between any two Japanese characters, never splits it.
QString keepKatakanaWordsWhole(const QString& text);

// The default error box: title "Pagrove", error icon, the text as defaultErrorText() makes it.
void showDefaultErrorBox(QWidget* parent, const QString& message);

// Runs a handler body and shows any exception it throws in the default error box, so no
// exception ever reaches Qt's event loop. Returns false when the handler threw.
bool guardHandler(QWidget* parent, const std::function<void()>& body);

}  // namespace pagrove
