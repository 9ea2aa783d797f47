#include "support/test_support.h"
#include "widgets/VFullscreenableWidget.h"

#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>

// Two monitors (X screens 0 and 1, both at (0, 0)): the full-screen window opens on
// the monitor of the body, not on the primary one.
class FullscreenScreensTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::isolate_user_folders(); }

    void the_window_opens_on_the_body_screen()
    {
        const QList<QScreen*> screens = QGuiApplication::screens();
        QCOMPARE(screens.size(), 2);
        QScreen* second = screens.at(1);
        QCOMPARE(second->geometry().size(), QSize(640, 480));
        QVERIFY(QGuiApplication::primaryScreen() != second);

        VFullscreenableWidget container;
        container.winId();
        container.windowHandle()->setScreen(second);
        container.show();
        QVERIFY(QTest::qWaitForWindowExposed(&container));
        QCOMPARE(container.body()->screen(), second);

        container.set_fullscreen(true);
        VFullscreenableWidgetParent* window = container.parent_window();
        QVERIFY(window);
        QVERIFY(window->windowHandle());
        QCOMPARE(window->windowHandle()->screen(), second);
        QTRY_COMPARE_WITH_TIMEOUT(window->geometry(), second->geometry(), testsupport::event_deadline_ms);
        QVERIFY(window->isFullScreen());
        container.set_fullscreen(false);
        QCOMPARE(container.body()->parentWidget(), &container);
    }
};

VELUNAR_TEST(FullscreenScreensTest)
#include "test_fullscreen_screens.moc"
