/*
 * Talks to the X server over Qt's own connection, for what Qt does not offer: reading the
 * announced frame and setting a window's size in device pixels. Both functions first need a
 * connection and a created native window, and otherwise do nothing or return nothing. Their
 * property reads wait for the server's reply.
 */
#include "ui/x11_frame.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <xcb/xcb.h>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

namespace pagrove {

namespace {

// xcb replies are malloc()ed, one free() each.
template <typename Reply>
using XcbReply = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
XcbReply<Reply> owned(Reply* reply) {
    // A failed request gives a null reply, for which unique_ptr never calls free().
    return XcbReply<Reply>(reply, &std::free);
}

xcb_atom_t frameExtentsAtom(xcb_connection_t* connection) {
    static constexpr char kName[] = "_NET_FRAME_EXTENTS";
    // The 0 has the server create a missing atom, so a name not yet in use still gets a valid one.
    const auto reply =
        owned(xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof kName - 1, kName), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// WM_SIZE_HINTS: 18 CARD32s; the flags and the fields changed here.
constexpr int kHintsLength = 18;
constexpr std::uint32_t kMinSize = 1u << 4, kMaxSize = 1u << 5, kResizeStep = 1u << 6, kBaseSize = 1u << 8;
// Each size field is a width with its height in the next slot: kMinWidth is 5, so the minimum
// height is 6.
enum HintField { kFlags = 0, kMinWidth = 5, kMaxWidth = 7, kStepWidth = 9, kBaseWidth = 15 };

}  // namespace

void fixDeviceClientSize(const QWidget* window, QSize deviceSize) {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    const QWindow* handle = window->windowHandle();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    // isEmpty() also covers negative sizes, which would wrap in the unsigned casts below.
    if (!connection || !handle || !handle->handle() || deviceSize.isEmpty()) return;
    const auto id = static_cast<xcb_window_t>(handle->winId());
    std::uint32_t hints[kHintsLength] = {};
    const auto reply = owned(xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, id, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 0, kHintsLength),
        nullptr));
    // Keeps the hints already set, such as gravity; unless all 72 bytes came, the array stays
    // zero.
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply.get()) == int(sizeof hints))
        std::memcpy(hints, xcb_get_property_value(reply.get()), sizeof hints);
    const auto width = static_cast<std::uint32_t>(deviceSize.width());
    const auto height = static_cast<std::uint32_t>(deviceSize.height());
    hints[kFlags] |= kMinSize | kMaxSize | kResizeStep | kBaseSize;
    for (const int field : {kMinWidth, kMaxWidth, kBaseWidth}) {
        hints[field] = width;
        hints[field + 1] = height;
    }
    hints[kStepWidth] = hints[kStepWidth + 1] = 1;
    // The hints go before the resize, since a window manager may hold the new size to the old
    // limits.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32,
                        kHintsLength, hints);
    const std::uint32_t size[] = {width, height};
    xcb_configure_window(connection, id, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    // No reply is awaited here, so without the flush the requests could stay in xcb's buffer.
    xcb_flush(connection);
}

std::optional<QMargins> announcedFrame(const QWidget* window) {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    const QWindow* handle = window->windowHandle();
    // The offscreen platform answers for X11 too, without a connection.
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection || !handle || !handle->handle()) return std::nullopt;
    static const xcb_atom_t atom = frameExtentsAtom(connection);  // the program has one X connection
    if (atom == XCB_ATOM_NONE) return std::nullopt;
    const auto reply = owned(xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, static_cast<xcb_window_t>(handle->winId()), atom, XCB_ATOM_CARDINAL, 0, 4),
        nullptr));
    // The length is in bytes: four 32-bit values make 16.
    if (!reply || reply->type != XCB_ATOM_CARDINAL || reply->format != 32 ||
        xcb_get_property_value_length(reply.get()) != 4 * sizeof(std::uint32_t))
        return std::nullopt;
    // Points into the reply's memory, so it is valid only while reply lives. QMargins takes left,
    // top, right, bottom: values 1, 2, 30, 4 become QMargins(1, 30, 2, 4).
    const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    // Left, right, top, bottom.
    return QMargins(static_cast<int>(v[0]), static_cast<int>(v[2]), static_cast<int>(v[1]), static_cast<int>(v[3]));
}

}  // namespace pagrove
