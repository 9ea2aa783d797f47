#include "support/test_support.h"
#include "widgets/VFramelessWindow.h"
#include "widgets/VFullscreenableWidget.h"
#include "widgets/VTopFloatingPanel.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QCursor>
#include <QtGui/QScreen>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace {

// A panel that records the states it was told.
class probe_panel : public VTopFloatingPanel
{
public:
    probe_panel()
        : VTopFloatingPanel(nullptr)
    {
    }
    void setFullscreenChecked(bool checked) override { told.append(checked); }
    QList<bool> told;
};

// A container that counts its change calls and connects its body as windows do.
class probe_container : public VFullscreenableWidget
{
public:
    explicit probe_container(QWidget* parent = nullptr)
        : VFullscreenableWidget(parent)
    {
        QMetaObject::connectSlotsByName(this);
    }
    QList<bool> changing;
    QList<bool> changed;

protected:
    void fullscreen_changing(bool entering) override { changing.append(entering); }
    void fullscreen_changed(bool entered) override { changed.append(entered); }
};

QList<VFullscreenableWidgetParent*> parent_windows()
{
    QList<VFullscreenableWidgetParent*> out;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* p = qobject_cast<VFullscreenableWidgetParent*>(w))
            out.append(p);
    }
    return out;
}

void run_deferred_deletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// The full-screen container: its two modes, the way back by Esc and closing, and the
// floating panel's hiding and return.
class FullscreenContainerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::isolate_user_folders(); }

    void cleanup()
    {
        run_deferred_deletes();
        QCOMPARE(parent_windows().size(), 0);
    }

    void the_same_state_changes_nothing()
    {
        probe_container container;
        container.show();
        container.set_fullscreen(false);
        QVERIFY(container.changing.isEmpty());
        QVERIFY(container.changed.isEmpty());
        QCOMPARE(parent_windows().size(), 0);

        container.set_fullscreen(true);
        container.set_fullscreen(true);
        QCOMPARE(container.changing, QList<bool>{true});
        QCOMPARE(container.changed, QList<bool>{true});
        QCOMPARE(parent_windows().size(), 1);
        container.set_fullscreen(false);
        QCOMPARE(container.changed, (QList<bool>{true, false}));
    }

    // The placeholder shows exactly while the body sits in its full-screen window.
    void own_window_mode_moves_the_body()
    {
        probe_container container;
        QCOMPARE(container.size(), QSize(640, 480));
        QCOMPARE(container.placeholder()->text(), QStringLiteral("Элемент открыт на весь экран"));
        container.show();
        QVERIFY(!container.placeholder()->isVisible());

        container.set_fullscreen(true);
        VFullscreenableWidgetParent* window = container.parent_window();
        QVERIFY(window);
        QCOMPARE(container.body()->window(), window);
        QVERIFY(window->isFullScreen());
        QTRY_COMPARE_WITH_TIMEOUT(window->geometry(), container.body()->screen()->geometry(),
                                  testsupport::event_deadline_ms);
        QVERIFY(container.placeholder()->isVisible());

        container.set_fullscreen(false);
        QVERIFY(!container.placeholder()->isVisible());
        QCOMPARE(container.body()->parentWidget(), &container);
        QVERIFY(container.body()->isVisible());
    }

    void window_mode_shows_the_top_window_full_screen_data()
    {
        QTest::addColumn<bool>("frameless");
        QTest::newRow("plain window") << false;
        QTest::newRow("maximised frameless window") << true;
    }

    void window_mode_shows_the_top_window_full_screen()
    {
        QFETCH(bool, frameless);
        std::unique_ptr<QWidget> top;
        probe_container* container = nullptr;
        if (frameless) {
            auto* window = new VFramelessWindow;
            container = new probe_container;
            window->setCentralWidget(container);
            window->showMaximized();
            QTRY_VERIFY_WITH_TIMEOUT(window->isMaximized(), testsupport::event_deadline_ms);
            top.reset(window);
        } else {
            top = std::make_unique<QWidget>();
            auto* layout = new QVBoxLayout(top.get());
            container = new probe_container;
            layout->addWidget(container);
            top->show();
        }
        container->set_detachable(false);
        container->set_fullscreen(true);
        QVERIFY(top->isFullScreen());
        QVERIFY(!container->placeholder()->isVisible());
        QCOMPARE(container->body()->parentWidget(), container);
        QCOMPARE(parent_windows().size(), 0);

        container->set_fullscreen(false);
        QVERIFY(!top->isFullScreen());
        QCOMPARE(top->isMaximized(), frameless);
        QVERIFY(!container->placeholder()->isVisible());
    }

    void esc_and_closing_bring_the_body_back_data()
    {
        QTest::addColumn<bool>("by_close");
        QTest::newRow("Esc") << false;
        QTest::newRow("close") << true;
    }

    void esc_and_closing_bring_the_body_back()
    {
        QFETCH(bool, by_close);
        probe_container container;
        auto* panel = new probe_panel;
        auto* content = new QLabel(QStringLiteral("content"));
        container.set_panel(panel);
        container.set_content(content);
        container.show();
        container.set_fullscreen(true);
        QCOMPARE(container.body()->body_layout()->indexOf(panel), -1);
        QVERIFY(panel->isFloating());
        QPointer<VFullscreenableWidgetParent> window = container.parent_window();
        QVERIFY(window);

        if (by_close)
            window->close();
        else
            QTest::keyClick(window.data(), Qt::Key_Escape);

        QVERIFY(!container.is_fullscreen());
        QCOMPARE(container.changed, (QList<bool>{true, false}));
        QCOMPARE(container.body()->parentWidget(), &container);
        auto* layout = qobject_cast<QVBoxLayout*>(container.layout());
        QCOMPARE(layout->indexOf(container.body()), 0);
        QCOMPARE(layout->stretch(0), 1);
        QCOMPARE(container.body()->body_layout()->indexOf(panel), 0);
        QCOMPARE(container.body()->body_layout()->indexOf(content), 1);
        QVERIFY(!panel->isFloating());
        QCOMPARE(panel->told, (QList<bool>{true, false}));
        QVERIFY(window);
        run_deferred_deletes();
        QVERIFY(!window);
    }

    // Esc on the body itself (its focus inside) leaves as well.
    void esc_on_the_body_leaves()
    {
        probe_container container;
        container.show();
        container.set_fullscreen(true);
        QTest::keyClick(container.body(), Qt::Key_Escape);
        QVERIFY(!container.is_fullscreen());
        QCOMPARE(container.body()->parentWidget(), &container);
    }

    void a_replaced_panel_or_content_stays_alive()
    {
        probe_container container;
        QPointer<probe_panel> first_panel = new probe_panel;
        QPointer<QLabel> first_content = new QLabel;
        container.set_panel(first_panel);
        container.set_content(first_content);
        auto* second_panel = new probe_panel;
        auto* second_content = new QLabel;
        container.set_panel(second_panel);
        container.set_content(second_content);
        QVERIFY(first_panel);
        QVERIFY(first_content);
        QVBoxLayout* layout = container.body()->body_layout();
        QCOMPARE(layout->indexOf(first_panel), -1);
        QCOMPARE(layout->indexOf(first_content), -1);
        QCOMPARE(layout->indexOf(second_panel), 0);
        QCOMPARE(layout->indexOf(second_content), 1);
        QCOMPARE(layout->stretch(1), 1);
        QCOMPARE(second_panel->property("floating").toBool(), false);
        QCOMPARE(second_panel->property("transparent").toBool(), true);
        container.set_transparent(false);
        QCOMPARE(second_panel->property("transparent").toBool(), false);
        delete first_panel.data();
        delete first_content.data();
    }

    // The panel hides after the delay with the cursor still, shows at the screen's
    // top row at the next poll, and keeps its hide timer stopped while the cursor
    // is over it.
    void the_panel_slides_out_and_returns()
    {
        probe_container container;
        auto* panel = new probe_panel;
        container.set_panel(panel);
        container.set_content(new QLabel(QStringLiteral("content")));
        container.body()->set_intervals(100, 10);
        container.show();
        const QRect screen = container.body()->screen()->geometry();
        QCursor::setPos(screen.center());
        container.set_fullscreen(true);
        QTimer* hide = container.body()->hide_timer();
        QVERIFY(hide->isActive());
        QVERIFY(container.body()->poll_timer()->isActive());
        QVERIFY(panel->isVisible());
        QSignalSpy fired(hide, &QTimer::timeout);
        QVERIFY(fired.wait(testsupport::event_deadline_ms));
        QTRY_VERIFY_WITH_TIMEOUT(!panel->isVisible(), testsupport::event_deadline_ms);

        // From here the delay is long enough that only the cursor moves the timer.
        container.body()->set_intervals(600000, 10);
        QCursor::setPos(screen.center().x(), screen.top());
        QTRY_VERIFY_WITH_TIMEOUT(panel->isVisible(), testsupport::event_deadline_ms);
        QTRY_VERIFY_WITH_TIMEOUT(!hide->isActive(), testsupport::event_deadline_ms);
        QCursor::setPos(screen.center().x(), screen.top() + panel->height() - 5);
        QSignalSpy polls(container.body()->poll_timer(), &QTimer::timeout);
        QTRY_VERIFY_WITH_TIMEOUT(polls.count() >= 3, testsupport::event_deadline_ms);
        QVERIFY(!hide->isActive());
        QCursor::setPos(screen.center());
        QTRY_VERIFY_WITH_TIMEOUT(hide->isActive(), testsupport::event_deadline_ms);

        container.set_fullscreen(false);
        QVERIFY(!hide->isActive());
        QVERIFY(!container.body()->poll_timer()->isActive());
    }

    void no_panel_no_hide_timer()
    {
        probe_container container;
        container.show();
        container.set_fullscreen(true);
        QVERIFY(!container.body()->hide_timer()->isActive());
        container.set_fullscreen(false);
    }

    // The full-screen window does not outlive its container.
    void a_destroyed_container_takes_its_body_back()
    {
        auto* container = new probe_container;
        container->show();
        container->set_fullscreen(true);
        QPointer<VFullscreenableWidgetParent> window = container->parent_window();
        QPointer<VFullscreenableWidgetBody> body = container->body();
        delete container;
        QVERIFY(!window);
        QVERIFY(!body);
    }
};

VELUNAR_TEST(FullscreenContainerTest)
#include "test_fullscreen_container.moc"
