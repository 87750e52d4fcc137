// The main window's size and place: a fixed outer size, the frame the window manager adds,
// the first show in the middle of the screen.
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include "ui/main_window.h"
#include "ui/run_view.h"
#include "ui/x11_frame.h"

namespace pagrove {

namespace {

constexpr int kPlacementTickMs = 50;
constexpr int kPlacedTicks = 10;             // where it was put, with its frame, this long: placed
constexpr int kPlacementLongestTicks = 600;  // 30 s: a window manager this slow is left alone

// Where a window's frame goes to stand in the middle of the area; a window larger than the
// area starts at its top left, so that its title bar stays reachable.
QPoint centredOn(const QRect& area, const QSize& outer) {
    return {qMax(area.left(), area.center().x() + 1 - outer.width() / 2),
            qMax(area.top(), area.center().y() + 1 - outer.height() / 2)};
}

}  // namespace

// The window cannot be resized by the user, so its outer size is the one last set; a frame
// that the window manager reports only after the first show must not make it grow.
QSize MainWindow::outerSize() const { return m_requestedOuter; }

void MainWindow::setOuterSize(int width, int height) {
    m_requestedOuter = QSize(width, height);
    const QSize extra = frameExtent(this);
    setFixedSize(qMax(0, width - extra.width()), qMax(0, height - extra.height()));
    placeBottomControls();
}

// The bars keep their distance from the bottom edge.
void MainWindow::placeBottomControls() {
    if (m_runView) m_runView->placeBars();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeBottomControls();
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_shownBefore && parentWidget() == nullptr) {
        if (const QScreen* s = screen()) move(centredOn(s->availableGeometry(), outerSize()));
        holdFirstPlacement();
    }
    if (!m_shownBefore) focusFirstSlot();
    m_shownBefore = true;
}

// A window manager short of time may map the window where it likes (at 0,0, its title bar
// above the screen) and report the frame late: the window is put back in the middle until it
// has stood there with its frame for a while. Only X11 lets a program place its window.
void MainWindow::holdFirstPlacement() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    m_placementTicks = 0;
    m_placedTicks = 0;
    if (!m_placementTimer) {
        m_placementTimer = new QTimer(this);
        m_placementTimer->setInterval(kPlacementTickMs);
        connect(m_placementTimer, &QTimer::timeout, this, &MainWindow::checkFirstPlacement);
    }
    m_placementTimer->start();
}

void MainWindow::checkFirstPlacement() {
    const QScreen* s = screen();
    if (!s || !isVisible() || ++m_placementTicks > kPlacementLongestTicks) {
        m_placementTimer->stop();
        return;
    }
    const QPoint target = centredOn(s->availableGeometry(), outerSize());
    const QMargins frame = frameMargins(this);
    const QPoint client = target + QPoint(frame.left(), frame.top());
    if (geometry().topLeft() == client) {
        if (!frameExtent(this).isNull() && ++m_placedTicks >= kPlacedTicks) m_placementTimer->stop();
        return;
    }
    m_placedTicks = 0;
    setGeometry(QRect(client, size()));
    // Scaled, Qt's own geometry is in scaled pixels: the client area's exact device size again.
    fitFrame();
}

// The window manager tells the frame only after the window is mapped; once it is known the
// client area shrinks so that the outer size is the one asked for.
void MainWindow::fitFrame() {
    if (frameExtent(this).isNull()) return;
    setOuterSize(m_requestedOuter.width(), m_requestedOuter.height());
    // Scaled, the outer size counts in device pixels: the frame's own, and the client area's.
    const qreal ratio = devicePixelRatioF();
    if (const std::optional<QMargins> frame = announcedFrame(this); frame && ratio != 1.0) {
        fixDeviceClientSize(this, QSize(qRound(m_requestedOuter.width() * ratio) - frame->left() - frame->right(),
                                        qRound(m_requestedOuter.height() * ratio) - frame->top() - frame->bottom()));
    }
    keepTitleBarOnScreen();
}

// A window taller or wider than the screen keeps its title bar's left end on the screen.
void MainWindow::keepTitleBarOnScreen() {
    const QScreen* s = screen();
    if (!s) return;
    const QRect available = s->availableGeometry();
    const QRect outer = outerGeometry(this);
    const QPoint shift(qMax(0, available.left() - outer.left()), qMax(0, available.top() - outer.top()));
    if (!shift.isNull()) move(pos() + shift);
}

}  // namespace pagrove
