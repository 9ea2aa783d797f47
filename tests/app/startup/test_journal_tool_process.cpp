// The stand-alone journal viewer as a real process on an X display: the test clicks
// its menu "Журнал" and then "Закрыть" the way a pointer would.
#include "process_sandbox.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QRect>
#include <QtCore/QThread>
#include <QtTest/QtTest>

#include <xcb/xcb.h>

#include <cstdlib>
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
    QString title_of(xcb_window_t id)
    {
        const char name[] = "_NET_WM_NAME";
        reply_ptr<xcb_intern_atom_reply_t> atom(
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof(name) - 1, name), nullptr));
        if (!atom || atom->atom == XCB_ATOM_NONE)
            return {};
        reply_ptr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, id, atom->atom, XCB_ATOM_ANY, 0, 256), nullptr));
        if (!reply || reply->format != 8)
            return {};
        return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(reply.get())),
                                 xcb_get_property_value_length(reply.get()));
    }

    xcb_connection_t* connection;
    xcb_window_t root = XCB_WINDOW_NONE;
};

} // namespace

class JournalToolProcess : public QObject
{
    Q_OBJECT

private slots:
    // "Закрыть" in the menu "Журнал" of `velunar --tool logs` ends the process with 0,
    // and the viewer writes no settings file.
    void close_from_the_menu_ends_with_0()
    {
        x_display display;
        QVERIFY2(display.ok(), "no X display");
        sandbox box;
        box.platform = QStringLiteral("xcb");
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QProcessEnvironment environment = box.environment();
        // The GL driver's own shader cache would be the one file in the user folders.
        environment.insert(QStringLiteral("MESA_SHADER_CACHE_DISABLE"), QStringLiteral("true"));
        process.setProcessEnvironment(environment);
        process.start(box.program, {QStringLiteral("--tool"), QStringLiteral("logs")});
        QVERIFY(process.waitForStarted());

        // Started alone on a loaded machine it has taken seconds to show.
        const auto viewer = display.wait_for(
            [](const x_display::window& w) { return w.title == QStringLiteral("Журнал сообщений"); }, 60000);
        QVERIFY2(viewer.id != XCB_WINDOW_NONE, "the viewer's window did not show");

        // The menu bar starts at the window's top left; "Журнал" is its first menu.
        x_display::window menu;
        for (int attempt = 0; attempt < 5 && menu.id == XCB_WINDOW_NONE; ++attempt) {
            display.click(viewer, QPoint(20, 10));
            menu = display.wait_for(
                [&viewer](const x_display::window& w) {
                    return w.override_redirect && w.id != viewer.id && w.geometry.height() > 20;
                },
                5000);
        }
        QVERIFY2(menu.id != XCB_WINDOW_NONE, "the menu did not open");
        // Stand-alone, "Закрыть" is the menu's last item ("Закрыть и отключить" is hidden).
        display.click(menu, QPoint(menu.geometry.width() / 2, menu.geometry.height() - 8));

        QVERIFY2(process.waitForFinished(testsupport::process_deadline_ms), "the viewer did not end");
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        QVERIFY2(box.written_files().isEmpty(), qPrintable(box.written_files().join(QLatin1Char(' '))));
    }
};

VELUNAR_TEST(JournalToolProcess)
#include "test_journal_tool_process.moc"
