#include "core/utils/manual_clock.h"
#include "displays/activator.h"
#include "displays/layout.h"
#include "displays/manager.h"
#include "displays/scheduler.h"
#include "displays/window.h"
#include "profile_settings.h"
#include "settings/structures/constants.h"
#include "settings/structures/floating_window.h"
#include "support/test_support.h"
#include "support/x11_outputs.h"
#include "widgets/VFullscreenableWidget.h"
#include "widgets/floating_window.h"

#include <QtGui/QScreen>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

using settings::structures::assignment;
using settings::structures::content_spec;
using settings::structures::monitor_target;
using settings::structures::profile;
namespace kind = settings::structures::content_kind;

namespace {

const QString first_output = QStringLiteral("DUMMY0");
const QString second_output = QStringLiteral("DUMMY1");
const QRect second_geometry(1920, 0, 1280, 1024);

// A small floating window that shows a content.
class fake_window : public QWidget, public mixins::floating_window
{
public:
    fake_window()
    {
        setAttribute(Qt::WA_DeleteOnClose);
        resize(320, 240);
    }
    bool is_fullscreen() const override { return window()->isFullScreen(); }
    void restore(const settings::structures::floating_window& saved) override { restore_geometry(window(), saved); }
    void set_fullscreen(bool) override {}
    settings::structures::floating_window save() const override { return to_settings(window(), is_fullscreen()); }
};

// A window with a full screen of its own, as the camera windows have.
class fullscreen_window : public VFullscreenableWidget, public mixins::floating_window
{
public:
    bool is_fullscreen() const override { return VFullscreenableWidget::is_fullscreen(); }
    void restore(const settings::structures::floating_window& saved) override { restore_geometry(window(), saved); }
    void set_fullscreen(bool value) override { VFullscreenableWidget::set_fullscreen(value); }
    settings::structures::floating_window save() const override { return to_settings(window(), is_fullscreen()); }
};

// Counts the moves a widget has been told of.
class move_counter : public QObject
{
public:
    int moves = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Move)
            ++moves;
        return false;
    }
};

// Opens fake windows as the main window's factory does and lists the open ones.
struct fake_factory {
    QList<QPointer<fake_window>> windows;

    // With `storage`, the window is built there and is not deleted on closing.
    fake_window* open(const content_spec& content, void* storage = nullptr)
    {
        auto* w = storage ? new (storage) fake_window : new fake_window;
        if (storage)
            w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->setWindowTitle(QStringLiteral("%1 %2").arg(content.type).arg(content.ref_id));
        if (content.type == kind::view)
            w->set_ident(settings::structures::floating_window::view,
                         settings::structures::floating_window::tag_ident(
                             {sidenav_tags::node_tag::private_views_element, quint32(content.ref_id)}));
        else if (content.type == kind::map)
            w->set_ident(settings::structures::floating_window::map,
                         settings::structures::floating_window::tag_ident(
                             {sidenav_tags::node_tag::maps_and_plans_map, quint32(content.ref_id)}));
        else if (content.type == kind::events)
            w->set_ident(settings::structures::floating_window::events, QString());
        else {
            if (storage)
                w->~fake_window();
            else
                delete w;
            return nullptr;
        }
        w->show();
        windows << w;
        return w;
    }

    QList<mixins::floating_window*> open_windows() const
    {
        QList<mixins::floating_window*> list;
        for (const QPointer<fake_window>& w : windows) {
            if (w)
                list << w.data();
        }
        return list;
    }
};

assignment make_assignment(const QString& output, const content_spec& content, const QString& placement,
                           const QRect& geometry = QRect())
{
    assignment a;
    a.target_monitor = monitor_target(settings::structures::target_kind::system_name, output);
    a.content = content;
    a.placement = placement;
    a.geometry = geometry;
    return a;
}

// Ends the life of the window built in a test's own storage, if any, at scope exit.
struct window_in_storage {
    fake_window* window = nullptr;
    ~window_in_storage()
    {
        if (window)
            window->~fake_window();
    }
};

void flush_deletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

struct layout_fixture {
    profile_settings settings;
    utils::manual_clock clock;
    displays::activator profiles;
    std::unique_ptr<displays::scheduler> schedules;
    fake_factory factory;
    QWidget main_window;
    std::unique_ptr<displays::layout> layout;

    bool start()
    {
        if (!settings.start())
            return false;
        schedules = std::make_unique<displays::scheduler>(&profiles, settings.manager.get(), &clock);
        main_window.setWindowTitle(QStringLiteral("Главное окно"));
        main_window.setGeometry(100, 100, 800, 600);
        main_window.show();
        displays::layout::services with;
        with.profiles = &profiles;
        with.schedules = schedules.get();
        with.settings = settings.manager.get();
        with.clock = &clock;
        layout = std::make_unique<displays::layout>(
            &main_window, [this](const assignment& a) { return factory.open(a.content); },
            [this] {
                QList<mixins::floating_window*> open = factory.open_windows();
                if (extra)
                    open << dynamic_cast<mixins::floating_window*>(extra.data());
                return open;
            },
            nullptr, with);
        return true;
    }

    // Activates and lets the zero-delay application run.
    void activate(qint64 id, displays::activator::source origin = displays::activator::schedule)
    {
        profiles.activate(id, origin);
        clock.advance(0);
        flush_deletes();
    }

    int open_count() const { return factory.open_windows().size(); }

    // A window of the main window that the factory did not open.
    QPointer<QWidget> extra;
};

profile wall_profile(qint64 id, const QString& name, bool is_default = false)
{
    profile p = make_profile(id, name, is_default);
    p.assignments << make_assignment(second_output, content_spec(kind::view, 17, QStringLiteral("private")),
                                     QStringLiteral("floating_window"), QRect(100, 50, 400, 300))
                  << make_assignment(QStringLiteral("HDMI-9"), content_spec(kind::events, 0), QStringLiteral("maximized"));
    return p;
}

bool on_second(QWidget* w)
{
    return second_geometry.contains(w->geometry());
}

} // namespace

// Two monitors under Xorg's dummy driver: DUMMY0 1920 x 1080 at the origin, DUMMY1
// 1280 x 1024 to its right; the last cases switch DUMMY1 off (and on again).
class test_profile_layout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(testsupport::xrandr({"--output", first_output, "--mode", "1920x1080"}));
        QVERIFY(testsupport::xrandr({"--addmode", second_output, "1280x1024"}));
        QVERIFY(testsupport::xrandr({"--output", second_output, "--mode", "1280x1024", "--pos", "1920x0"}));
        QVERIFY(testsupport::xrandr({"-q"}));
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::screens().size(), 2, testsupport::event_deadline_ms);
        QTRY_COMPARE_WITH_TIMEOUT(displays::screen_named(second_output)->geometry(), second_geometry,
                                  testsupport::event_deadline_ms);
        displays::manager::instance()->refresh();
    }

    void applies_and_reapplies_a_profile()
    {
        layout_fixture f;
        QVERIFY(f.start());
        QVERIFY(f.settings.set_profiles({wall_profile(5, QStringLiteral("Стена"))}));
        qint64 mark = testsupport::journal_mark();
        f.activate(5);
        QStringList lines = display_lines_since(mark);
        QVERIFY2(lines.contains(QStringLiteral("Applying profile \"Стена\"")), qPrintable(lines.join('\n')));
        QVERIFY(lines.contains(QStringLiteral("Assignment for monitor HDMI-9 (system_name) skipped. Monitor not connected")));
        QCOMPARE(f.open_count(), 1);
        QPointer<fake_window> first = f.factory.windows.last();
        QTRY_COMPARE_WITH_TIMEOUT(first->geometry(), QRect(2020, 50, 400, 300), testsupport::event_deadline_ms);
        QVERIFY(f.layout->owns_window(first));

        // The same profile again: a new window in place of the old one.
        f.activate(5);
        QVERIFY(!first);
        QCOMPARE(f.open_count(), 1);
        QVERIFY(on_second(f.factory.windows.last())
                || QTest::qWaitFor([&] { return on_second(f.factory.windows.last()); }, testsupport::event_deadline_ms));

        // A reset closes them and pins nothing.
        mark = testsupport::journal_mark();
        f.profiles.reset();
        flush_deletes();
        QCOMPARE(f.open_count(), 0);
        QVERIFY(!f.profiles.is_manual_mode());
        QVERIFY(display_lines_since(mark).contains(QStringLiteral("Active profile reset, closing its windows")));
        QCOMPARE(f.main_window.geometry(), QRect(100, 100, 800, 600));
    }

    void closing_a_profile_window_data()
    {
        QTest::addColumn<bool>("with_default");
        QTest::addColumn<bool>("released");
        QTest::addColumn<bool>("manual");
        QTest::newRow("with a default profile") << true << false << true;
        QTest::newRow("without a default or a rule") << false << false << false;
        QTest::newRow("released at exit") << true << true << false;
    }

    void closing_a_profile_window()
    {
        QFETCH(bool, with_default);
        QFETCH(bool, released);
        QFETCH(bool, manual);
        layout_fixture f;
        QVERIFY(f.start());
        QList<profile> stored{wall_profile(5, QStringLiteral("Стена"))};
        if (with_default)
            stored << make_profile(9, QStringLiteral("Основной"), true);
        QVERIFY(f.settings.set_profiles(stored));
        f.activate(5);
        QCOMPARE(f.open_count(), 1);
        if (released)
            f.layout->release_windows();
        const qint64 mark = testsupport::journal_mark();
        f.factory.windows.last()->close();
        flush_deletes();
        QCOMPARE(f.open_count(), 0);
        QCOMPARE(f.profiles.is_manual_mode(), manual);
        QCOMPARE(display_lines_since(mark).contains(
                     QStringLiteral("Profile window closed by user. Switching to manual mode (profile 5)")),
                 manual);
    }

    // Windows taken over stay as they are; the activation that follows applies nothing.
    void takes_windows_over()
    {
        layout_fixture f;
        QVERIFY(f.start());
        QVERIFY(f.settings.set_profiles({make_profile(6, QStringLiteral("Пустой"))}));
        fake_window* user = f.factory.open(content_spec(kind::view, 17, QStringLiteral("private")));
        user->setGeometry(2020, 50, 400, 300);
        QTRY_VERIFY_WITH_TIMEOUT(on_second(user), testsupport::event_deadline_ms);
        QList<mixins::floating_window*> windows;
        const QList<assignment> captured = f.layout->capture_current(6);
        QCOMPARE(captured.size(), 2);
        profile filled = make_profile(6, QStringLiteral("Пустой"));
        filled.assignments = captured;
        QVERIFY(f.settings.set_profiles({filled}));
        f.layout->take_windows(6, {user}, {captured.first()});
        QCOMPARE(f.layout->skip_apply(), 0); // the manual activation came through
        f.clock.advance(0);
        flush_deletes();
        QVERIFY(f.layout->owns_window(user));
        QCOMPARE(f.open_count(), 1);
        QCOMPARE(f.factory.windows.size(), 1);
        // The next activation applies the profile anew.
        f.activate(6, displays::activator::manual);
        QCOMPARE(f.factory.windows.size(), 2);
        QCOMPARE(f.open_count(), 1);
    }

    void captures_windows()
    {
        layout_fixture f;
        QVERIFY(f.start());
        const QPoint second_corner = displays::screen_named(second_output)->availableGeometry().topLeft();
        fake_window* small = f.factory.open(content_spec(kind::view, 1, QStringLiteral("private")));
        fake_window* large = f.factory.open(content_spec(kind::view, 2, QStringLiteral("private")));
        fake_window* equal = f.factory.open(content_spec(kind::view, 3, QStringLiteral("private")));
        fake_window* home = f.factory.open(content_spec(kind::events, 0));
        small->setGeometry(1950, 30, 200, 100);
        large->setGeometry(2020, 120, 500, 400);
        equal->setGeometry(2600, 500, 500, 400);
        home->setGeometry(300, 300, 900, 700);
        QTRY_COMPARE_WITH_TIMEOUT(equal->geometry(), QRect(2600, 500, 500, 400), testsupport::event_deadline_ms);
        QTRY_COMPARE_WITH_TIMEOUT(large->geometry(), QRect(2020, 120, 500, 400), testsupport::event_deadline_ms);
        QList<mixins::floating_window*> windows;
        QList<assignment> result = f.layout->capture(&windows);
        QCOMPARE(result.size(), 2);
        QCOMPARE(windows, QList<mixins::floating_window*>{large});
        QCOMPARE(result.first().content, content_spec(kind::view, 2, QStringLiteral("private")));
        QCOMPARE(result.first().placement, QStringLiteral("floating_window"));
        QCOMPARE(result.first().geometry, QRect(QPoint(2020, 120) - second_corner, QSize(500, 400)));
        QCOMPARE(result.first().target_monitor.value,
                 displays::manager::instance()->monitor_by_index(1).target().value);
        QCOMPARE(result.last().content.type, kind::main_window);
        QCOMPARE(result.last().placement, QStringLiteral("floating_window"));

        // A map, and a full-screen main window.
        fake_window* map = f.factory.open(content_spec(kind::map, 4));
        map->setGeometry(2020, 120, 600, 500);
        QTRY_COMPARE_WITH_TIMEOUT(map->geometry(), QRect(2020, 120, 600, 500), testsupport::event_deadline_ms);
        f.main_window.showFullScreen();
        QTRY_VERIFY_WITH_TIMEOUT(f.main_window.isFullScreen(), testsupport::event_deadline_ms);
        result = f.layout->capture();
        QCOMPARE(result.size(), 2);
        QCOMPARE(result.first().content, content_spec(kind::map, 4));
        QCOMPARE(result.first().geometry, QRect(100, 120, 600, 500));
        QCOMPARE(result.last().placement, QStringLiteral("maximized"));
    }

    // A captured window closed before the profile is saved leaves the capture with
    // its assignment: a window opened later in the same memory is not taken for it.
    void closing_a_captured_window()
    {
        alignas(fake_window) unsigned char storage[sizeof(fake_window)];
        layout_fixture f;
        QVERIFY(f.start());
        QVERIFY(f.settings.set_profiles({make_profile(5, QStringLiteral("Стена"))}));
        f.activate(5);
        QCOMPARE(f.open_count(), 0);
        const content_spec view(kind::view, 17, QStringLiteral("private"));
        window_in_storage held;
        fake_window* first = held.window = f.factory.open(view, storage);
        f.layout->track_floating_window(first);
        first->setGeometry(2020, 50, 400, 300);
        QTRY_VERIFY_WITH_TIMEOUT(on_second(first), testsupport::event_deadline_ms);
        const QList<assignment> captured = f.layout->capture_current(5);
        QCOMPARE(captured.size(), 2);
        QCOMPARE(captured.first().content, view);

        // Closed, and the same content opened again where the first one lived.
        first->~fake_window();
        held.window = nullptr;
        fake_window* second = held.window = f.factory.open(view, storage);
        QCOMPARE(static_cast<void*>(second), static_cast<void*>(first));
        second->setGeometry(2020, 50, 400, 300);
        QTRY_VERIFY_WITH_TIMEOUT(on_second(second), testsupport::event_deadline_ms);

        profile filled = make_profile(5, QStringLiteral("Стена"));
        filled.assignments = captured;
        QVERIFY(f.settings.set_profiles({filled}));
        const qint64 mark = testsupport::journal_mark();
        f.layout->validate_active_profile();
        const QStringList lines = display_lines_since(mark);
        QVERIFY2(lines.contains(QStringLiteral("Profile \"Стена\" kept or took 0 open windows, opened 1 more")),
                 qPrintable(lines.join('\n')));
        QVERIFY(!f.layout->owns_window(second));
        QCOMPARE(f.open_count(), 2);
        QCOMPARE(f.layout->owned_windows().size(), 1);
        QVERIFY(on_second(f.factory.windows.last())
                || QTest::qWaitFor([&] { return on_second(f.factory.windows.last()); }, testsupport::event_deadline_ms));
    }

    void reconciles_an_edited_profile()
    {
        layout_fixture f;
        QVERIFY(f.start());
        profile p = make_profile(5, QStringLiteral("Стена"));
        p.assignments << make_assignment(second_output, content_spec(kind::view, 1, QStringLiteral("private")),
                                         QStringLiteral("floating_window"), QRect(0, 0, 300, 200))
                      << make_assignment(second_output, content_spec(kind::view, 2, QStringLiteral("private")),
                                         QStringLiteral("floating_window"), QRect(400, 0, 300, 200));
        QVERIFY(f.settings.set_profiles({p, make_profile(9, QStringLiteral("Основной"), true)}));
        f.activate(5);
        QCOMPARE(f.open_count(), 2);
        const QList<mixins::floating_window*> opened = f.layout->owned_windows();

        // Only the name changes: nothing is reconciled.
        p.name = QStringLiteral("Стена 2");
        QVERIFY(f.settings.set_profiles({p, make_profile(9, QStringLiteral("Основной"), true)}));
        qint64 mark = testsupport::journal_mark();
        f.layout->validate_active_profile();
        QVERIFY(display_lines_since(mark).filter(QStringLiteral("kept or took")).isEmpty());

        // Against the two windows, one of them closed since.
        f.layout->release_window(opened.at(1));
        dynamic_cast<QWidget*>(opened.at(1))->close();
        flush_deletes();
        mark = testsupport::journal_mark();
        f.layout->reconcile(p, opened.mid(0, 1) << nullptr, {p.assignments.at(0), p.assignments.at(1)});
        QVERIFY(display_lines_since(mark).contains(QStringLiteral("Profile \"Стена 2\" kept or took 1 open windows, opened 1 more")));
        QCOMPARE(f.open_count(), 2);
        QVERIFY(f.layout->owns_window(opened.at(0)));

        // The active profile deleted: the default one, by hand, without a restore timer.
        QSignalSpy activated(&f.profiles, &displays::activator::activated);
        QVERIFY(f.settings.set_profiles({make_profile(9, QStringLiteral("Основной"), true)}));
        f.layout->validate_active_profile();
        QCOMPARE(activated.size(), 1);
        QCOMPARE(activated.first().at(0).toLongLong(), 9);
        QCOMPARE(activated.first().at(1).value<displays::activator::source>(), displays::activator::manual);
        QVERIFY(!f.schedules->restore_pending());
    }

    void saves_moved_windows()
    {
        layout_fixture f;
        QVERIFY(f.start());
        profile p = make_profile(5, QStringLiteral("Стена"));
        p.assignments << make_assignment(second_output, content_spec(kind::view, 1, QStringLiteral("private")),
                                         QStringLiteral("floating_window"), QRect(10, 10, 300, 200));
        QVERIFY(f.settings.set_profiles({p}));
        f.activate(5);
        QWidget* w = f.factory.windows.last();
        QTRY_COMPARE_WITH_TIMEOUT(w->geometry(), QRect(1930, 10, 300, 200), testsupport::event_deadline_ms);
        f.clock.advance(displays::layout::save_delay_ms);

        const QPoint corner = displays::screen_named(second_output)->availableGeometry().topLeft();
        move_counter counter;
        w->installEventFilter(&counter);
        w->move(2000, 100);
        QTRY_COMPARE_WITH_TIMEOUT(w->geometry().topLeft(), QPoint(2000, 100), testsupport::event_deadline_ms);
        QTRY_VERIFY_WITH_TIMEOUT(counter.moves >= 1, testsupport::event_deadline_ms);
        f.clock.advance(600);
        const int first_moves = counter.moves;
        w->move(2100, 150);
        QTRY_COMPARE_WITH_TIMEOUT(w->geometry().topLeft(), QPoint(2100, 150), testsupport::event_deadline_ms);
        QTRY_VERIFY_WITH_TIMEOUT(counter.moves > first_moves, testsupport::event_deadline_ms);
        f.clock.advance(displays::layout::save_delay_ms - 1);
        QCOMPARE(f.settings.profiles().first().assignments.first().geometry, QRect(10, 10, 300, 200));
        const qint64 mark = testsupport::journal_mark();
        f.clock.advance(1);
        QCOMPARE(f.settings.profiles().first().assignments.first().geometry,
                 QRect(QPoint(2100, 150) - corner, QSize(300, 200)));
        QCOMPARE(display_lines_since(mark).count(QStringLiteral("Window \"view 1\" geometry saved to profile \"Стена\"")), 1);
        QCOMPARE(f.settings.profiles().first().updated_at, 0);

        // Maximised: nothing saved.
        w->showMaximized();
        QTRY_VERIFY_WITH_TIMEOUT(w->isMaximized(), testsupport::event_deadline_ms);
        f.clock.advance(displays::layout::save_delay_ms);
        QCOMPARE(f.settings.profiles().first().assignments.first().geometry,
                 QRect(QPoint(2100, 150) - corner, QSize(300, 200)));
    }

    // A profile window dragged to the other monitor goes back; a closed one reopens.
    void restores_profile_windows()
    {
        layout_fixture f;
        QVERIFY(f.start());
        profile p = make_profile(5, QStringLiteral("Стена"));
        p.assignments << make_assignment(second_output, content_spec(kind::view, 1, QStringLiteral("private")),
                                         QStringLiteral("floating_window"), QRect(10, 10, 300, 200))
                      << make_assignment(second_output, content_spec(kind::map, 2), QStringLiteral("floating_window"),
                                         QRect(400, 10, 300, 200));
        QVERIFY(f.settings.set_profiles({p}));
        f.activate(5);
        QCOMPARE(f.open_count(), 2);
        QWidget* view = f.factory.windows.at(0);
        QTRY_COMPARE_WITH_TIMEOUT(view->geometry(), QRect(1930, 10, 300, 200), testsupport::event_deadline_ms);
        view->move(200, 200);
        QTRY_COMPARE_WITH_TIMEOUT(view->geometry().topLeft(), QPoint(200, 200), testsupport::event_deadline_ms);
        f.layout->release_window(dynamic_cast<mixins::floating_window*>(f.factory.windows.at(1).data()));
        f.factory.windows.at(1)->close();
        flush_deletes();
        const qint64 mark = testsupport::journal_mark();
        f.layout->restore_profile(5);
        QVERIFY(display_lines_since(mark).contains(QStringLiteral("Restoring windows of profile \"Стена\"")));
        QTRY_COMPARE_WITH_TIMEOUT(view->geometry(), QRect(1930, 10, 300, 200), testsupport::event_deadline_ms);
        QCOMPARE(f.open_count(), 2);
        QCOMPARE(f.factory.windows.size(), 3);
        QTRY_COMPARE_WITH_TIMEOUT(f.factory.windows.last()->geometry(), QRect(2320, 10, 300, 200),
                                  testsupport::event_deadline_ms);
    }

    // Last: DUMMY1 goes off.
    void relocates_windows_of_a_removed_monitor()
    {
        layout_fixture f;
        QVERIFY(f.start());
        auto* w = new fullscreen_window;
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->setWindowTitle(QStringLiteral("События"));
        w->setGeometry(2000, 100, 300, 200);
        w->show();
        QTRY_VERIFY_WITH_TIMEOUT(on_second(w), testsupport::event_deadline_ms);
        displays::window::place(w, displays::manager::instance()->monitor_by_index(1), displays::placement::fullscreen);
        QVERIFY(w->is_fullscreen());
        QTRY_COMPARE_WITH_TIMEOUT(w->window()->geometry(), second_geometry, testsupport::event_deadline_ms);
        f.extra = w;
        const qint64 mark = testsupport::journal_mark();
        QVERIFY(testsupport::xrandr({"--output", second_output, "--off"}));
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::screens().size(), 1, testsupport::event_deadline_ms);
        f.clock.advance(0);
        QTRY_VERIFY_WITH_TIMEOUT(!display_lines_since(mark).filter(QStringLiteral("lost its monitor, returning to primary")).isEmpty()
                                 || (f.clock.advance(0), false), testsupport::event_deadline_ms);
        const QString title = w->window()->windowTitle();
        QVERIFY(display_lines_since(mark).contains(QStringLiteral("Window \"%1\" lost its monitor, returning to primary").arg(title)));
        QVERIFY(w->is_fullscreen());
        QTRY_COMPARE_WITH_TIMEOUT(w->window()->geometry(), QRect(0, 0, 1920, 1080), testsupport::event_deadline_ms);
    }

    // After the last: DUMMY1 comes back on, goes off and comes back again. The
    // active profile's window on it returns there; the one on DUMMY0 stays put.
    void brings_windows_back_to_a_returning_monitor()
    {
        if (QGuiApplication::screens().size() < 2) {
            QVERIFY(testsupport::xrandr({"--output", second_output, "--mode", "1280x1024", "--pos", "1920x0"}));
            QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::screens().size(), 2, testsupport::event_deadline_ms);
            QTRY_COMPARE_WITH_TIMEOUT(displays::screen_named(second_output)->geometry(), second_geometry,
                                      testsupport::event_deadline_ms);
        }
        layout_fixture f;
        QVERIFY(f.start());
        f.clock.advance(0); // the screen's own return, before this layout's profile
        profile p = make_profile(5, QStringLiteral("Стена"));
        p.assignments << make_assignment(second_output, content_spec(kind::view, 17, QStringLiteral("private")),
                                         QStringLiteral("floating_window"), QRect(100, 50, 400, 300))
                      << make_assignment(first_output, content_spec(kind::map, 4), QStringLiteral("floating_window"),
                                         QRect(300, 200, 400, 300));
        QVERIFY(f.settings.set_profiles({p}));
        f.activate(5);
        QCOMPARE(f.open_count(), 2);
        QPointer<fake_window> wall = f.factory.windows.at(0);
        QPointer<fake_window> home = f.factory.windows.at(1);
        QTRY_COMPARE_WITH_TIMEOUT(wall->geometry(), QRect(2020, 50, 400, 300), testsupport::event_deadline_ms);
        QTRY_COMPARE_WITH_TIMEOUT(home->geometry(), QRect(300, 200, 400, 300), testsupport::event_deadline_ms);

        QVERIFY(testsupport::xrandr({"--output", second_output, "--off"}));
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::screens().size(), 1, testsupport::event_deadline_ms);
        QTRY_VERIFY_WITH_TIMEOUT((f.clock.advance(0), QRect(0, 0, 1920, 1080).contains(wall->geometry())),
                                 testsupport::event_deadline_ms);
        home->move(500, 400);
        QTRY_COMPARE_WITH_TIMEOUT(home->geometry().topLeft(), QPoint(500, 400), testsupport::event_deadline_ms);

        const qint64 mark = testsupport::journal_mark();
        QVERIFY(testsupport::xrandr({"--output", second_output, "--mode", "1280x1024", "--pos", "1920x0"}));
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::screens().size(), 2, testsupport::event_deadline_ms);
        QTRY_VERIFY_WITH_TIMEOUT((f.clock.advance(0), wall->geometry() == QRect(2020, 50, 400, 300)), 30000);
        const QStringList lines = display_lines_since(mark);
        QVERIFY2(lines.contains(QStringLiteral("Monitor DUMMY1 connected, restoring its windows of profile \"Стена\"")),
                 qPrintable(lines.join('\n')));
        // The same windows, nothing reopened; the other monitor's window not moved.
        QCOMPARE(f.factory.windows.size(), 2);
        QVERIFY(f.layout->owns_window(wall));
        QCOMPARE(home->geometry().topLeft(), QPoint(500, 400));
        QVERIFY(!f.profiles.is_manual_mode());

        // Without an active profile a returning monitor changes nothing.
        f.profiles.reset();
        flush_deletes();
        QVERIFY(testsupport::xrandr({"--output", second_output, "--off"}));
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::screens().size(), 1, testsupport::event_deadline_ms);
        f.clock.advance(0);
        QVERIFY(testsupport::xrandr({"--output", second_output, "--mode", "1280x1024", "--pos", "1920x0"}));
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::screens().size(), 2, testsupport::event_deadline_ms);
        f.clock.advance(0);
        QCOMPARE(f.open_count(), 0);
    }
};

QTEST_MAIN(test_profile_layout)
#include "test_profile_layout.moc"
