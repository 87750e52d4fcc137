#pragma once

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

// Keeps a dialog centred on its parent window, frames included, while it is being shown:
// whenever its outer size (size and frame) changes, which for the frame may happen late and
// without any event to the dialog, so it is also looked at on a short timer. Once the outer
// size has been stable for a while, or the dialog stands somewhere else than it was put (the
// user moved it), it is left alone.
class CentreOnParent : public QObject {
public:
    explicit CentreOnParent(QWidget* dialog);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void start();
    bool follow();
    void tick();
    void centre();

    QWidget* m_dialog;
    QTimer m_watch;
    QSize m_outer;          // the outer size last centred for
    QPoint m_placed;        // where the client area was put for it
    int m_stableTicks = 0;  // ticks since the outer size last changed
    int m_awayTicks = 0;    // ticks the dialog has stood somewhere else than put
};

}  // namespace pagrove
