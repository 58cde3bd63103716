// Where the main window goes: centred on the screen by its outer size, the window manager's
// frame included. The one part of the window that knows X11.
#pragma once

#include <QMargins>
#include <QTimer>
#include <QWidget>

namespace vesk::qt {

class TScreenPlacement {
public:
    explicit TScreenPlacement(QWidget& window);
    // At the first show: placed by the window's own size, then once more when the frame is
    // known. A window manager's frame becomes known some time after it has taken the window,
    // and no event says when: the window's own events (Look) and, for a few seconds, a short
    // poll look for it. Without a window manager there is no frame and nothing moves.
    void Start();
    // A move, a paint or an activation of the window: the frame may be known now.
    void Look();

private:
    void Place(const QMargins& frame);

    QWidget& fWindow;
    QTimer fWatch;  // runs while the placement awaits the frame
    int fChecks = 0;
};

}  // namespace vesk::qt
