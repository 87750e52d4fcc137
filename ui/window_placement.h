#pragma once

#include <functional>

#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QTimer>

class QWidget;

namespace pagrove {

// The window manager's frame around a top-level window (none until the window manager has
// told it), and what it adds to the client area.
QMargins frameMargins(const QWidget* window);
QSize frameExtent(const QWidget* window);
// A top-level window's rectangle with its frame.
QRect outerGeometry(const QWidget* window);

// Follows a top-level window's outer size (size and frame) while it is shown: the window
// manager may announce the frame late and without any event to the window, so it is also
// looked at on a short timer. outerChanged runs at the show and whenever the outer size
// changes. The watch ends when the window hides, once the outer size has been stable for a
// while, or when settled() says so on a tick without change. Its owner keeps it (it has no
// parent), so the callbacks never outlive what they call.
class FrameWatch : public QObject {
public:
    FrameWatch(QWidget* window, std::function<void(QSize outer)> outerChanged, std::function<bool()> settled = {});

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void start();
    bool follow();
    void tick();

    QWidget* m_window;
    std::function<void(QSize)> m_outerChanged;
    std::function<bool()> m_settled;
    QTimer m_timer;
    QSize m_outer;          // the outer size last reported
    int m_stableTicks = 0;  // ticks since the outer size last changed
};

// Keeps a dialog centred on its parent window, frames included, while its outer size still
// changes; once the dialog stands somewhere else than it was put (the user moved it), it is
// left alone.
class CentreOnParent : public QObject {
public:
    explicit CentreOnParent(QWidget* dialog);

private:
    void centre(QSize outer);
    bool movedAway();

    QWidget* m_dialog;
    QPoint m_placed;      // where the client area was put
    int m_awayTicks = 0;  // ticks the dialog has stood somewhere else than put
    FrameWatch m_watch;
};

}  // namespace pagrove
