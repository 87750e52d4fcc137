#include "ui/message_box.h"

#include <QMessageBox>

#include "engine/error.h"

namespace pagrove {

namespace {

MessageSink& currentSink() {
    static MessageSink sink;
    return sink;
}

QString titleOf(MessageKind kind) {
    switch (kind) {
    case MessageKind::Error: return QStringLiteral("エラー");
    case MessageKind::Warning: return QStringLiteral("警告");
    case MessageKind::Information: return QStringLiteral("情報");
    }
    return {};
}

QMessageBox::Icon iconOf(MessageKind kind) {
    switch (kind) {
    case MessageKind::Error: return QMessageBox::Critical;
    case MessageKind::Warning: return QMessageBox::Warning;
    case MessageKind::Information: return QMessageBox::Information;
    }
    return QMessageBox::NoIcon;
}

void show(QWidget* parent, const ShownMessage& message, QMessageBox::Icon icon) {
    if (const MessageSink& sink = currentSink()) {
        sink(message);
        return;
    }
    QMessageBox box(icon, message.title, message.text, QMessageBox::Ok, parent);
    box.exec();
}

}  // namespace

MessageSink setMessageSink(MessageSink sink) {
    MessageSink previous = std::move(currentSink());
    currentSink() = std::move(sink);
    return previous;
}

void showMessageBox(QWidget* parent, MessageKind kind, const QString& text) {
    show(parent, ShownMessage{titleOf(kind), text, kind}, iconOf(kind));
}

QString defaultErrorText(const QString& message) {
    if (!message.isEmpty() && message.back().unicode() > 46) return message + QLatin1Char('.');
    return message;
}

void showDefaultErrorBox(QWidget* parent, const QString& message) {
    show(parent, ShownMessage{QStringLiteral("Pagrove"), defaultErrorText(message), MessageKind::Error},
         QMessageBox::Critical);
}

QString unknownErrorText() { return QStringLiteral("予期しないエラーが発生しました"); }

bool guardHandler(QWidget* parent, const std::function<void()>& body) {
    try {
        body();
        return true;
    } catch (const Error& error) {
        showDefaultErrorBox(parent, error.message());
    } catch (const std::exception& error) {
        showDefaultErrorBox(parent, QString::fromUtf8(error.what()));
    } catch (...) {
        showDefaultErrorBox(parent, unknownErrorText());
    }
    return false;
}

}  // namespace pagrove
