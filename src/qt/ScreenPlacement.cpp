#include "qt/ScreenPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <xcb/xcb.h>

#include "design/DesignData.h"

namespace vesk::qt {

namespace {

// The frame an X window manager says it put round the window, or none yet. The toolkit's own
// idea of the frame can stay stale while the manager builds it, so it is asked directly.
std::optional<QMargins> ManagerFrame(const QWidget& window) {
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !window.windowHandle())
        return std::nullopt;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) return std::nullopt;
    static const char name[] = "_NET_FRAME_EXTENTS";
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof name - 1, name), nullptr), &free);
    if (!atom || atom->atom == XCB_ATOM_NONE) return std::nullopt;
    std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> reply(
        xcb_get_property_reply(c,
                               xcb_get_property(c, 0, xcb_window_t(window.winId()), atom->atom,
                                                XCB_ATOM_CARDINAL, 0, 4),
                               nullptr),
        &free);
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 16)
        return std::nullopt;
    const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    return QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));  // left, right, top, bottom
}

}  // namespace

TScreenPlacement::TScreenPlacement(QWidget& window) : fWindow(window) {
    fWatch.setInterval(15);
    QObject::connect(&fWatch, &QTimer::timeout, &fWindow, [this] {
        Look();
        if (++fChecks >= 200) fWatch.stop();
    });
}

void TScreenPlacement::Start() {
    Place(QMargins());
    fChecks = 0;
    fWatch.start();
}

void TScreenPlacement::Place(const QMargins& frame) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect work = screen->availableGeometry();
    const QRect desktop = screen->virtualGeometry();
    const QSize outer = fWindow.size().grownBy(frame);
    const design::TPoint origin =
        design::CentredOrigin({work.x(), work.y(), work.width(), work.height()},
                              {desktop.left(), desktop.top()}, outer.width(), outer.height());
    // the window's own position, inside the frame
    if (fWindow.windowHandle() && fWindow.isVisible())
        fWindow.windowHandle()->setPosition(origin.X + frame.left(), origin.Y + frame.top());
    else
        fWindow.move(origin.X + frame.left(), origin.Y + frame.top());
}

void TScreenPlacement::Look() {
    if (!fWatch.isActive()) return;
    std::optional<QMargins> frame = ManagerFrame(fWindow);
    if (!frame) {
        // elsewhere the toolkit's frame; while a manager builds it, it may seem smaller than the
        // window
        const QRect outer = fWindow.frameGeometry(), inner = fWindow.geometry();
        if (outer.size() == inner.size() || outer.width() < inner.width() ||
            outer.height() < inner.height())
            return;
        frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                         outer.right() - inner.right(), outer.bottom() - inner.bottom());
    }
    if (frame->isNull()) return;
    fWatch.stop();
    Place(*frame);
}

}  // namespace vesk::qt
