// A frameless window on an X display without a window manager: maximised, and the
// decorations it asks of window managers.
#include "support/test_support.h"
#include "widgets/VFramelessWindow.h"

#include <QtGui/QScreen>
#include <QtTest/QtTest>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

// The window's _MOTIF_WM_HINTS (flags, functions, decorations, ...) as the X server
// holds them; empty when the window has none.
QList<quint32> motif_hints(WId window)
{
    QList<quint32> values;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return values;
    }
    const char name[] = "_MOTIF_WM_HINTS";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof(name) - 1, name), nullptr);
    if (atom && atom->atom != XCB_ATOM_NONE) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, xcb_window_t(window), atom->atom, XCB_ATOM_ANY, 0, 5), nullptr);
        if (reply && reply->format == 32) {
            const auto* data = static_cast<const quint32*>(xcb_get_property_value(reply));
            for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i)
                values << data[i];
        }
        std::free(reply);
    }
    std::free(atom);
    xcb_disconnect(connection);
    return values;
}

// The decorations a window manager is asked to draw (MWM_HINTS_DECORATIONS set).
quint32 decorations(QWidget& window)
{
    const QList<quint32> hints = motif_hints(window.winId());
    if (hints.size() < 3 || !(hints.at(0) & 2))
        return 0xffffffffu;
    return hints.at(2);
}

} // namespace

class FramelessMaximiseTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::isolate_user_folders(); }

    void maximised_covers_the_available_area()
    {
        VFramelessWindow window;
        window.setGeometry(50, 60, 400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.showMaximized();
        QVERIFY(window.isMaximized());
        QTRY_COMPARE_WITH_TIMEOUT(window.geometry(), window.screen()->availableGeometry(),
                                  testsupport::event_deadline_ms);
        QVERIFY(window.isMaximized());
    }

    // The main window, an owned window and a frameless dialog's window ask for no
    // decorations: no native frame or caption over their own title bar.
    void no_native_decorations()
    {
        VFramelessWindow main;
        main.resize(400, 300);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QCOMPARE(decorations(main), 0u);
        QVERIFY(main.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));

        VFramelessWindow owned(&main);
        owned.resize(300, 200);
        owned.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owned));
        QCOMPARE(decorations(owned), 0u);
        QVERIFY(!owned.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!owned.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        owned.addMinMaxButtons();
        owned.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owned));
        QCOMPARE(decorations(owned), 0u);
    }
};

VELUNAR_TEST(FramelessMaximiseTest)
#include "test_frameless_maximise.moc"
