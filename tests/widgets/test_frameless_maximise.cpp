// A frameless window maximised on an X display without a window manager.
#include "support/test_support.h"
#include "widgets/VFramelessWindow.h"

#include <QtGui/QScreen>
#include <QtTest/QtTest>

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
        QTRY_COMPARE(window.geometry(), window.screen()->availableGeometry());
        QVERIFY(window.isMaximized());
    }
};

VELUNAR_TEST(FramelessMaximiseTest)
#include "test_frameless_maximise.moc"
