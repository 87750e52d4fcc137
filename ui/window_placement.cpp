#include "ui/window_placement.h"

#include <QEvent>
#include <QWidget>

#include "ui/x11_frame.h"

namespace pagrove {

namespace {

constexpr int kTickMs = 50;
// The same outer size with a frame for this long: the window manager is done.
constexpr int kSettledTicks = 10;
// Without a frame (no window manager, or a slow one) the dialog is left alone after this long.
constexpr int kFramelessTicks = 60;
// Standing elsewhere than put for this long means someone moved it; a stale position report
// from before the last placement is gone much sooner.
constexpr int kMovedTicks = 3;

}  // namespace

// The window manager announces the frame in device pixels; the program places in Qt's
// scaled (device-independent) pixels.
QMargins frameMargins(const QWidget* window) {
    if (const std::optional<QMargins> announced = announcedFrame(window)) {
        const qreal ratio = window->devicePixelRatioF();
        return QMargins(qRound(announced->left() / ratio), qRound(announced->top() / ratio),
                        qRound(announced->right() / ratio), qRound(announced->bottom() / ratio));
    }
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    const QMargins margins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                           frame.bottom() - client.bottom());
    // While the window manager is still building the frame, Qt may measure it smaller than
    // the client area.
    if (margins.left() < 0 || margins.top() < 0 || margins.right() < 0 || margins.bottom() < 0) return {};
    return margins;
}

QSize frameExtent(const QWidget* window) {
    // From the device-pixel sums, so that scaled client area plus frame come to the size asked.
    if (const std::optional<QMargins> announced = announcedFrame(window)) {
        const qreal ratio = window->devicePixelRatioF();
        return {qRound((announced->left() + announced->right()) / ratio),
                qRound((announced->top() + announced->bottom()) / ratio)};
    }
    const QMargins m = frameMargins(window);
    return {m.left() + m.right(), m.top() + m.bottom()};
}

QRect outerGeometry(const QWidget* window) { return window->geometry().marginsAdded(frameMargins(window)); }

FrameWatch::FrameWatch(QWidget* window, std::function<void(QSize)> outerChanged, std::function<bool()> settled)
    : m_window(window), m_outerChanged(std::move(outerChanged)), m_settled(std::move(settled)) {
    m_timer.setInterval(kTickMs);
    connect(&m_timer, &QTimer::timeout, this, &FrameWatch::tick);
    window->installEventFilter(this);
}

bool FrameWatch::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Show: start(); break;
        case QEvent::Hide: m_timer.stop(); break;
        case QEvent::Move:
        case QEvent::Resize:
            if (m_timer.isActive()) follow();
            break;
        default: break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void FrameWatch::start() {
    m_outer = QSize();
    m_timer.start();
    follow();
}

// Reports the outer size when it changed; true if it did.
bool FrameWatch::follow() {
    const QSize outer = outerGeometry(m_window).size();
    if (outer == m_outer) return false;
    m_outer = outer;
    m_stableTicks = 0;
    m_outerChanged(outer);
    return true;
}

void FrameWatch::tick() {
    if (follow()) return;
    const bool framed = m_outer != m_window->size();
    ++m_stableTicks;
    if (m_stableTicks >= (framed ? kSettledTicks : kFramelessTicks) || (m_settled && m_settled())) m_timer.stop();
}

CentreOnParent::CentreOnParent(QWidget* dialog)
    : QObject(dialog),
      m_dialog(dialog),
      m_watch(
          dialog, [this](QSize outer) { centre(outer); }, [this] { return movedAway(); }) {}

bool CentreOnParent::movedAway() {
    m_awayTicks = m_dialog->geometry().topLeft() != m_placed ? m_awayTicks + 1 : 0;
    return m_awayTicks >= kMovedTicks;
}

void CentreOnParent::centre(QSize outer) {
    m_awayTicks = 0;
    const QWidget* parent = m_dialog->parentWidget();
    if (!parent || !parent->isVisible()) {
        m_placed = m_dialog->geometry().topLeft();
        return;
    }
    const QRect over = outerGeometry(parent->window());
    const QMargins frame = frameMargins(m_dialog);
    // The client area is placed: Qt's own idea of the frame may be out of date.
    m_placed = QPoint(over.x() + (over.width() - outer.width()) / 2 + frame.left(),
                      over.y() + (over.height() - outer.height()) / 2 + frame.top());
    if (m_dialog->geometry().topLeft() != m_placed) m_dialog->setGeometry(QRect(m_placed, m_dialog->size()));
}

}  // namespace pagrove
