#include "shell/console.h"

#include <atomic>
#include <cstdio>

#include <QByteArray>
#include <QtGlobal>

#include "engine/common/log_text.h"
#include "shell/message_text.h"

namespace pagrove {

namespace {

// A stream that failed once (a reader that went away) is not written to again: the run goes
// on without its lines.
void writeLine(const QByteArray& line, std::FILE* stream) {
    static std::atomic<bool> outClosed{false};
    static std::atomic<bool> errClosed{false};
    std::atomic<bool>& closed = stream == stdout ? outClosed : errClosed;
    if (closed) return;
    if (std::fwrite(line.constData(), 1, line.size(), stream) != size_t(line.size()) || std::fflush(stream) != 0) {
        closed = true;
        std::clearerr(stream);
    }
}

}  // namespace

void printLogLine(const QString& line) { writeLine(line.toUtf8() + '\n', stdout); }

void printMessageLine(const QString& title, const QString& text) {
    QString oneLine = text;
    oneLine.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(QLatin1Char('\n'), QLatin1Char(' '));
    writeLine((title + QStringLiteral(": ") + escapeControls(oneLine) + QLatin1Char('\n')).toUtf8(), stderr);
}

void printFatalError(const QString& message) {
    writeLine("pagrove: " + defaultErrorText(message).toUtf8() + '\n', stderr);
}

void keepToolkitQuiet() {
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type != QtFatalMsg) return;
        const QByteArray line = message.toUtf8() + '\n';
        std::fwrite(line.constData(), 1, line.size(), stderr);
    });
}

void dropKnownToolkitNoise() {
    static QtMessageHandler previous = nullptr;
    previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
        // Qt's tray icon looks for an X11-only signal on every platform; under Wayland that is
        // a warning at every start about nothing the user can change.
        if (type == QtWarningMsg && message.contains(QLatin1String("systemTrayWindowChanged"))) return;
        if (previous) previous(type, context, message);
    });
}

}  // namespace pagrove
