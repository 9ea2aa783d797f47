// A client of the test's X display that finds a process's top-level windows and
// sends them pointer events and close requests, as a user with a pointer would.
#pragma once

#include <QtCore/QElapsedTimer>
#include <QtCore/QList>
#include <QtCore/QPoint>
#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtCore/QThread>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

namespace {

struct free_deleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using reply_ptr = std::unique_ptr<T, free_deleter>;

// A client of the test's X display that finds the viewer's windows and sends them
// pointer events.
class x_display
{
public:
    x_display() : connection(xcb_connect(nullptr, nullptr))
    {
        if (!xcb_connection_has_error(connection))
            root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    }
    ~x_display() { xcb_disconnect(connection); }
    x_display(const x_display&) = delete;
    x_display& operator=(const x_display&) = delete;

    bool ok() const { return root != XCB_WINDOW_NONE; }

    struct window {
        xcb_window_t id = XCB_WINDOW_NONE;
        QRect geometry;          // on the root window
        bool override_redirect = false;
        QString title;
    };

    // The viewable children of the root window (top-level windows: there is no
    // window manager to reparent them), bottom to top.
    QList<window> top_levels()
    {
        QList<window> result;
        reply_ptr<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr));
        if (!tree)
            return result;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        const int count = xcb_query_tree_children_length(tree.get());
        for (int i = 0; i < count; ++i) {
            reply_ptr<xcb_get_window_attributes_reply_t> attributes(
                xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, children[i]), nullptr));
            if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
                continue;
            reply_ptr<xcb_get_geometry_reply_t> geometry(
                xcb_get_geometry_reply(connection, xcb_get_geometry(connection, children[i]), nullptr));
            if (!geometry)
                continue;
            window w;
            w.id = children[i];
            w.geometry = QRect(geometry->x, geometry->y, geometry->width, geometry->height);
            w.override_redirect = attributes->override_redirect;
            w.title = title_of(children[i]);
            result << w;
        }
        return result;
    }

    // Waits up to timeout_ms for a top-level window that matches.
    window wait_for(const std::function<bool(const window&)>& matches, int timeout_ms)
    {
        QElapsedTimer waited;
        waited.start();
        do {
            const QList<window> windows = top_levels();
            for (int i = windows.size() - 1; i >= 0; --i)
                if (matches(windows.at(i)))
                    return windows.at(i);
            QThread::msleep(50);
        } while (waited.elapsed() < timeout_ms);
        return {};
    }

    // Asks the window to close, as a window manager's close button does
    // (WM_DELETE_WINDOW): a message box closes as with its escape button.
    void close(const window& target)
    {
        const xcb_atom_t protocols = atom("WM_PROTOCOLS");
        const xcb_atom_t delete_window = atom("WM_DELETE_WINDOW");
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = target.id;
        event.type = protocols;
        event.data.data32[0] = delete_window;
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(connection, 0, target.id, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
        xcb_flush(connection);
    }

    // A left click at `at` (window coordinates): press and release sent to the
    // window's own client, as the pointer would give them.
    void click(const window& target, const QPoint& at)
    {
        for (const uint8_t type : {uint8_t(XCB_BUTTON_PRESS), uint8_t(XCB_BUTTON_RELEASE)}) {
            xcb_button_press_event_t event{};
            event.response_type = type;
            event.detail = 1;
            event.time = XCB_CURRENT_TIME;
            event.root = root;
            event.event = target.id;
            event.child = XCB_WINDOW_NONE;
            event.root_x = int16_t(target.geometry.x() + at.x());
            event.root_y = int16_t(target.geometry.y() + at.y());
            event.event_x = int16_t(at.x());
            event.event_y = int16_t(at.y());
            event.state = type == XCB_BUTTON_RELEASE ? XCB_BUTTON_MASK_1 : 0;
            event.same_screen = 1;
            // An empty mask sends the event to the client that made the window.
            xcb_send_event(connection, 0, target.id, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
            xcb_flush(connection);
            QThread::msleep(100);
        }
    }

private:
    xcb_atom_t atom(const char* name)
    {
        reply_ptr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr));
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    QString title_of(xcb_window_t id)
    {
        const xcb_atom_t name = atom("_NET_WM_NAME");
        if (name == XCB_ATOM_NONE)
            return {};
        reply_ptr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, id, name, XCB_ATOM_ANY, 0, 256), nullptr));
        if (!reply || reply->format != 8)
            return {};
        return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(reply.get())),
                                 xcb_get_property_value_length(reply.get()));
    }

    xcb_connection_t* connection;
    xcb_window_t root = XCB_WINDOW_NONE;
};

} // namespace
