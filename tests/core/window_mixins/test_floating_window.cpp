#include "widgets/floating_window.h"
#include "settings/structures/floating_window.h"
#include "support/test_support.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtCore/QPointer>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QVBoxLayout>

#include <memory>

using record = settings::structures::floating_window;

namespace {

// A floating window as the program's windows are built: restore and save go
// through its top-level window.
class floating : public QWidget, public mixins::floating_window
{
public:
    using QWidget::QWidget;

    bool is_fullscreen() const override { return fullscreen; }
    void restore(const record& saved) override
    {
        restore_geometry(window(), saved);
        set_fullscreen(saved.geometry.fullscreen);
    }
    void set_fullscreen(bool value) override { fullscreen = value; }
    record save() const override { return to_settings(window(), is_fullscreen()); }

    bool fullscreen = false;
};

// The record as the settings file keeps it.
record stored(const record& saved)
{
    record copy;
    copy.read(saved.write());
    return copy;
}

} // namespace

class TestFloatingWindow : public QObject
{
    Q_OBJECT

private slots:
    void restore_places_window_data()
    {
        QTest::addColumn<QRect>("saved");
        QTest::addColumn<QRect>("restored");

        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const QPoint inside = screen.topLeft() + QPoint(20, 30);
        QTest::newRow("on screen") << QRect(inside, QSize(300, 200)) << QRect(inside, QSize(300, 200));
        // Mostly off the screen: pushed inside it, whole.
        QTest::newRow("only the corner on screen")
            << QRect(screen.bottomRight() - QPoint(10, 10), QSize(640, 480))
            << QRect(screen.bottomRight() - QPoint(639, 479), QSize(640, 480));
        QTest::newRow("right of every screen") << QRect(screen.right() + 5000, 40, 640, 480)
                                               << QRect(100, 100, 640, 480);
        QTest::newRow("above every screen") << QRect(50, screen.top() - 900, 320, 240) << QRect(100, 100, 320, 240);
    }

    void restore_places_window()
    {
        QFETCH(QRect, saved);
        QFETCH(QRect, restored);

        floating before;
        before.setGeometry(saved);
        before.set_ident(record::view, QStringLiteral("tag:common_views_element:12"));
        const record kept = stored(before.save());
        QCOMPARE(kept.geometry.rect, saved);

        floating after;
        after.restore(kept);
        QCOMPARE(after.geometry(), restored);
        after.show();
        QVERIFY(QTest::qWaitForWindowExposed(&after));
        QCOMPARE(after.geometry(), restored);
    }

    void save_describes_the_window()
    {
        QWidget top;
        auto* layout = new QVBoxLayout(&top);
        auto* window = new floating(&top);
        layout->addWidget(window);
        top.setGeometry(60, 70, 400, 300);

        const record empty = window->save();
        QCOMPARE(empty.type, 0);
        QVERIFY(empty.ident.isEmpty());

        window->set_ident(record::plan, record::server_ident(QString(), QStringLiteral("12")));
        window->set_fullscreen(true);
        const record saved = window->save();
        QCOMPARE(saved.type, int(record::plan));
        QCOMPARE(saved.ident, QStringLiteral("server:main:12"));
        QCOMPARE(saved.geometry.rect, QRect(60, 70, 400, 300));
        QVERIFY(saved.geometry.fullscreen);
        QVERIFY(!saved.geometry.maximized);

        window->reset_ident();
        const record cleared = window->save();
        QCOMPARE(cleared.type, 0);
        QVERIFY(cleared.ident.isEmpty());
    }

    void maximized_record_maximizes_after_geometry()
    {
        floating saved_window;
        saved_window.setGeometry(40, 50, 320, 240);
        record saved = saved_window.save();
        saved.geometry.maximized = true;
        saved.geometry.rect.moveTo(9000, 9000);

        floating window;
        window.restore(stored(saved));
        // The geometry first, the maximizing once the event loop runs.
        QVERIFY(!window.isMaximized());
        QCOMPARE(window.geometry(), QRect(100, 100, 320, 240));
        QTRY_VERIFY_WITH_TIMEOUT(window.isMaximized(), testsupport::event_deadline_ms);
        QVERIFY(window.isVisible());
        QCOMPARE(window.normalGeometry(), QRect(100, 100, 320, 240));
        QVERIFY(window.save().geometry.maximized);
    }

    // A window destroyed before the event loop runs is not maximized (nor touched):
    // a second window restored after it shows that the queued maximizing has run.
    void maximizing_skipped_for_a_window_gone_meanwhile()
    {
        record saved;
        saved.geometry = settings::geometry(QRect(10, 10, 200, 100), true, false);
        auto window = std::make_unique<floating>();
        window->restore(saved);
        QCOMPARE(window->geometry(), QRect(10, 10, 200, 100));
        QVERIFY(!window->isMaximized());
        QVERIFY(!window->isVisible());
        const QPointer<QWidget> gone(window.get());
        floating kept;
        kept.restore(saved);
        window.reset();
        QVERIFY(gone.isNull());

        QTRY_VERIFY_WITH_TIMEOUT(kept.isMaximized(), testsupport::event_deadline_ms);
        QVERIFY(kept.isVisible());
        QCOMPARE(kept.normalGeometry(), QRect(10, 10, 200, 100));
        // No other window was shown or maximized in the gone one's place.
        for (QWidget* top : QApplication::topLevelWidgets())
            QVERIFY(top == &kept || !(top->isVisible() || top->isMaximized()));
    }

    void close_callback()
    {
        floating window;
        window.notify_closed();

        int first = 0;
        int second = 0;
        window.set_close_callback([&first] { ++first; });
        window.notify_closed();
        window.set_close_callback([&second] { ++second; });
        window.notify_closed();
        QCOMPARE(first, 1);
        QCOMPARE(second, 1);

        // A callback that drops itself while it runs.
        auto counter = std::make_shared<int>(0);
        window.set_close_callback([&window, counter] {
            window.set_close_callback({});
            ++*counter;
        });
        window.notify_closed();
        window.notify_closed();
        QCOMPARE(*counter, 1);
    }

    void close_window_closes_the_top_level_window()
    {
        QWidget top;
        auto* layout = new QVBoxLayout(&top);
        auto* window = new floating(&top);
        layout->addWidget(window);
        top.show();
        QVERIFY(QTest::qWaitForWindowExposed(&top));
        window->close_window();
        QVERIFY(!top.isVisible());
    }
};

VELUNAR_TEST(TestFloatingWindow)
#include "test_floating_window.moc"
