// The slide-in panel of full-screen windows: showing, sliding out, the floating look.
#include "support/test_support.h"
#include "widgets/VTopFloatingPanel.h"

#include <QtCore/QPropertyAnimation>
#include <QtTest/QtTest>

namespace {

class test_panel : public VTopFloatingPanel
{
public:
    using VTopFloatingPanel::VTopFloatingPanel;
    void setFullscreenChecked(bool checked) override { fullscreen_checked = checked; }
    bool fullscreen_checked = false;
};

} // namespace

class TopFloatingPanelTest : public QObject
{
    Q_OBJECT

private slots:
    void showing_during_the_slide_out_returns_home()
    {
        QWidget body;
        body.resize(640, 480);
        test_panel panel(&body);
        panel.setPanelGeometry(QRect(0, 10, 640, 48));
        body.show();
        auto* slide = panel.findChild<QPropertyAnimation*>();
        QVERIFY(slide);
        QCOMPARE(slide->duration(), 1000);
        QCOMPARE(slide->easingCurve().type(), QEasingCurve::OutQuart);

        panel.slideOut();
        QCOMPARE(slide->state(), QAbstractAnimation::Running);
        QCOMPARE(slide->endValue().toPoint(), QPoint(0, 10 - 48));
        slide->setCurrentTime(500);
        QVERIFY(panel.pos() != QPoint(0, 10));
        panel.showPanel();
        QCOMPARE(slide->state(), QAbstractAnimation::Stopped);
        QVERIFY(panel.isVisible());
        QCOMPARE(panel.pos(), QPoint(0, 10));
    }

    void finished_slide_out_hides_at_home()
    {
        QWidget body;
        body.resize(640, 480);
        test_panel panel(&body);
        panel.setPanelGeometry(QRect(0, 0, 640, 48));
        body.show();
        auto* slide = panel.findChild<QPropertyAnimation*>();
        panel.slideOut();
        slide->setCurrentTime(slide->duration());
        QCOMPARE(slide->state(), QAbstractAnimation::Stopped);
        QVERIFY(panel.isHidden());
        QCOMPARE(panel.pos(), QPoint(0, 0));
    }

    void floating_switches_the_background_at_once()
    {
        test_panel panel(nullptr);
        panel.setStyleSheet(QStringLiteral("*[floating=\"false\"] {background-color: rgb(29, 31, 33);}"
                                           "*[floating=\"true\"] {background-color: rgb(200, 40, 40);}"));
        panel.resize(100, 48);
        panel.show();
        QCOMPARE(panel.grab().toImage().pixelColor(5, 5), QColor(29, 31, 33));
        panel.setFloating(true);
        QVERIFY(panel.isFloating());
        QCOMPARE(panel.property("floating").toBool(), true);
        QCOMPARE(panel.grab().toImage().pixelColor(5, 5), QColor(200, 40, 40));
    }
};

VELUNAR_TEST(TopFloatingPanelTest)
#include "test_top_floating_panel.moc"
