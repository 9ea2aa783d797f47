#include "content_fixture.h"
#include "mainwindow_fixture.h"
#include "api/client.h"
#include "core/logs/record.h"
#include "core/utils/manual_clock.h"
#include "db/server.h"
#include "db/servers.h"
#include "displays/VScreens.h"
#include "displays/layout.h"
#include "events/VAlarmMonitor.h"
#include "events/VEvents.h"
#include "events/VFloatingEvents.h"
#include "grid/VFloatingReport.h"
#include "grid/VGrid.h"
#include "grid/VZoneControl.h"
#include "settings/manager.h"
#include "settings/screen_fit.h"
#include "settings/structures/assignment.h"
#include "settings/structures/floating_window.h"
#include "settings/user_settings.h"
#include "storage/schema.h"
#include "support/test_support.h"

#include <QtCore/QJsonDocument>
#include <QtTest/QtTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QMessageBox>

#include <algorithm>

using namespace contenttest;
using mainwindowtest::clear_registry;
using mainwindowtest::journal_texts;
using record = settings::structures::floating_window;

namespace {

QJsonObject report(int id, const QString& name, const QString& url)
{
    return QJsonObject{{"ID", id}, {"Name", name}, {"ParentID", 0}, {"URL", url}};
}

QByteArray areas_file()
{
    const QJsonObject areas{
        {"Analytics", QJsonObject{{"Items", QJsonArray{report(1, "Посетители", "/reports/traffic"),
                                                       report(2, "Без адреса", "")}}}},
        {"Guard", QJsonObject{{"Items", QJsonArray()}}},
        {"PACS", QJsonObject{{"Items", QJsonArray()}}}};
    return QJsonDocument(areas).toJson();
}

QJsonObject floating_schema(int id, const QString& name)
{
    return QJsonObject{{"ID", id}, {"Name", name}, {"ParentID", 0}, {"URL", QStringLiteral("/plans/%1").arg(id)}};
}

db::events::event_ptr floating_plan_event(int subject, const QString& server)
{
    const QJsonObject object{{"ID", 1}, {"CameraID", 0}, {"EventSubjectID", subject}, {"CTS", 1700000000}};
    return db::events::make_event(QJsonDocument(object), server);
}

tag find(const sidenav_model& model, node_tag type, const std::function<bool(const QString&, const QVariant&)>& is)
{
    return model.find_tag(type, [&is](const QString& name, const QVariant& data) { return !is(name, data); });
}

tag floating_plan_tag(const sidenav_model& model, int id, const QString& server)
{
    return find(model, node_tag::maps_and_plans_plan, [&](const QString&, const QVariant& data) {
        const common::schema plan = data.value<common::schema>();
        return plan.id == id && plan.server == server;
    });
}

QWidget* widget_of(mixins::floating_window* window)
{
    return dynamic_cast<QWidget*>(window);
}

// Answers the exit question: ticks the box when asked, then presses the button.
struct exit_answer {
    int button = QMessageBox::Yes;
    bool tick = false;
    int asked = 0;
    QString title;
    QString text;
};

void answer_with(exit_answer& answer)
{
    MainWindow::set_box_runner([&answer](QMessageBox* box) {
        ++answer.asked;
        answer.title = box->windowTitle();
        answer.text = box->text();
        if (answer.tick && box->checkBox())
            box->checkBox()->setChecked(true);
        return answer.button;
    });
}

// A signed-in main server with two plans, a report and an alarm screen, and the
// account's settings holding a private view; the window over them on a manual clock.
struct floating_fixture {
    server_fixture server;
    account_settings account;
    utils::manual_clock clock;

    bool start(const QJsonArray& floating = {}, bool admin = true)
    {
        if (!server.start({{"areas.json", areas_file()}}, admin))
            return false;
        if (!server.server.set_schemas(admin ? "admin" : "op", {floating_schema(5, "Офис")}))
            return false;
        db::servers::instance()->find(QString())->api()->reloadUserSettings();
        const QJsonObject views{{"priv", QJsonArray{grid_view(17, "Личный", 2, 2, {1, 2})}},
                                {"pub", QJsonArray()},
                                {"templates", QJsonArray()}};
        QJsonObject sections{{"views", views},
                             {"alarm_monitors", QJsonArray{QJsonObject{{"id", 4}, {"name", "Тревоги"}}}}};
        if (!floating.isEmpty())
            sections.insert("ui", QJsonObject{{"floating", floating}});
        return account.load(sections, false);
    }
    MainWindow::environment env() { return environment_of(account.manager.get(), &clock); }
};

QJsonObject stored_record(int type, const QString& ident, const QRect& rect = QRect(120, 130, 800, 600))
{
    record r(type, ident, settings::geometry(rect, false, false));
    return r.write();
}

} // namespace

// Floating windows: what each tree element opens, the ad-hoc camera windows, the
// list of tracked windows, the question and the records at exit, the restore at
// start and the plan events for floating plans.
class main_window_floating_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::isolate_user_folders(); }
    void cleanup()
    {
        MainWindow::set_box_runner(MainWindow::box_runner());
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (QWidget* w : windows) {
            if (!qobject_cast<MainWindow*>(w) && w->isVisible())
                w->close();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        clear_registry();
    }

    void open_by_type_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("name"); // the element's name to find it; empty: id 0 or the given id
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("title"); // empty: no window
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QString>("content");
        QTest::newRow("alarm screen") << 1 << QString() << 4 << "Тревоги" << QSize() << "1";
        QTest::newRow("missing alarm screen") << 1 << QString() << 9 << QString() << QSize() << QString();
        QTest::newRow("private view") << 7 << QString() << 17 << "Личный" << QSize(700, 520) << "tag:private_views_element:17";
        QTest::newRow("journal") << 13 << QString() << 0 << "Журнал событий" << QSize(1120, 640) << "journal 1";
        QTest::newRow("report") << 14 << "Посетители" << 0 << "Посетители" << QSize(700, 520) << "report:/reports/traffic";
        QTest::newRow("report without address") << 14 << "Без адреса" << 0 << QString() << QSize() << QString();
        QTest::newRow("zone control") << 18 << "Управление зонами" << 0 << "Управление зонами" << QSize() << "server:main";
        QTest::newRow("plan") << 22 << "Офис" << 0 << "Офис" << QSize(640, 480) << "server:main:5";
        QTest::newRow("monitoring") << 23 << QString() << 0 << "Мониторинг" << QSize() << "5:";
        QTest::newRow("events root") << 12 << QString() << 0 << QString() << QSize() << QString();
    }

    // Each node type opens its window with its title, minimum size and content;
    // tracked windows are listed, get deleted when closed and leave the list.
    void open_by_type()
    {
        QFETCH(int, type);
        QFETCH(QString, name);
        QFETCH(int, id);
        QFETCH(QString, title);
        QFETCH(QSize, minimum);
        QFETCH(QString, content);
        floating_fixture fixture;
        QVERIFY2(fixture.start(), qPrintable(fixture.server.error));
        MainWindow window(fixture.env());
        const node_tag node = node_tag(type);
        const tag element = name.isEmpty()
                                ? tag(node, quint32(id))
                                : find(*window.model(), node, [&name](const QString& n, const QVariant&) { return n == name; });
        db::events::event_filter filter;
        filter.add_camera(common::camera::ident(QString(), 1));
        mixins::floating_window* opened = window.open_floating_window(element, true, &filter);
        if (title.isEmpty()) {
            QVERIFY(!opened);
            QVERIFY(window.floatingWindows().isEmpty());
            return;
        }
        QVERIFY(opened);
        QWidget* widget = widget_of(opened);
        QVERIFY(widget);
        QCOMPARE(widget->windowTitle(), title);
        if (minimum.isValid())
            QCOMPARE(widget->minimumSize(), minimum);
        QCOMPARE(window.floatingWindows(), QList<mixins::floating_window*>{opened});
        QVERIFY(!window.displayLayout()->owns_window(opened));
        QVERIFY(window.displayLayout()->tracked_windows().contains(opened));
        if (auto* journal = qobject_cast<VFloatingEvents*>(widget))
            QCOMPARE(QStringLiteral("journal %1").arg(journal->journal()->current_filter().cameras.value(QString()).size()), content);
        else if (type == 1)
            QCOMPARE(QString::number(opened->save().type), content);
        else if (type == 23) // the monitoring kind, without an ident
            QCOMPARE(QStringLiteral("%1:%2").arg(opened->save().type).arg(opened->save().ident), content);
        else
            QCOMPARE(opened->save().ident, content);

        QPointer<QWidget> guard(widget);
        widget->window()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTRY_VERIFY_WITH_TIMEOUT(!guard, testsupport::event_deadline_ms);
        QVERIFY(window.floatingWindows().isEmpty());
    }

    // A view of a type that is neither grid, map nor plan opens nothing.
    void invalid_view_type()
    {
        floating_fixture fixture;
        QVERIFY2(fixture.start(), qPrintable(fixture.server.error));
        MainWindow window(fixture.env());
        common::view view;
        view.name = QStringLiteral("Без типа");
        const qint64 mark = testsupport::journal_mark();
        QVERIFY(!window.openFloatingView(nullptr, tag(node_tag::private_views_element, 17), view, QString(), true));
        QVERIFY(journal_texts(mark, logs::message_level::warning).contains(QStringLiteral("Invalid view type")));
        QVERIFY(window.floatingWindows().isEmpty());
    }

    // Five cameras: "Просмотр" on 3 × 3 with the four empty cells last, untracked.
    void floating_cameras()
    {
        floating_fixture fixture;
        QVERIFY2(fixture.start(), qPrintable(fixture.server.error));
        MainWindow window(fixture.env());
        common::camera::ident_list cameras;
        for (int id = 1; id <= 5; ++id)
            cameras.append(common::camera::ident(QString(), quint32(id)));
        mixins::floating_window* opened = window.open_floating_cameras(nullptr, tag(), cameras, QDateTime());
        auto* grid = dynamic_cast<VGrid*>(opened);
        QVERIFY(grid);
        QCOMPARE(grid->windowTitle(), QStringLiteral("Просмотр"));
        const common::view shown = grid->view();
        QCOMPARE(shown.grid_size(), QSize(3, 3));
        QCOMPARE(shown.cells.size(), 9);
        QCOMPARE(shown.cameras(true), cameras);
        for (int i = 5; i < 9; ++i)
            QVERIFY(!shown.cells.at(i).is_valid());
        QVERIFY(window.floatingWindows().isEmpty());
    }

    void exit_question_data()
    {
        QTest::addColumn<bool>("ask");
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("tick");
        QTest::addColumn<bool>("result");
        QTest::addColumn<int>("stored"); // records stored; -1: the stored list untouched
        QTest::addColumn<bool>("ask_after");
        QTest::addColumn<bool>("save_after");
        QTest::newRow("yes") << true << int(QMessageBox::Yes) << false << true << 1 << true << false;
        QTest::newRow("no") << true << int(QMessageBox::No) << false << true << 0 << true << false;
        QTest::newRow("cancel") << true << int(QMessageBox::Cancel) << false << false << -1 << true << false;
        QTest::newRow("ticked yes") << true << int(QMessageBox::Yes) << true << true << 1 << false << true;
        QTest::newRow("ticked no") << true << int(QMessageBox::No) << true << true << 0 << false << false;
        QTest::newRow("not asked, saved") << false << int(QMessageBox::Cancel) << false << true << 1 << false << true;
    }

    // The exit question decides what is stored; Cancel stores nothing and keeps the
    // window open; ticking "Больше не спрашивать" makes the answer the rule.
    void exit_question()
    {
        QFETCH(bool, ask);
        QFETCH(int, button);
        QFETCH(bool, tick);
        QFETCH(bool, result);
        QFETCH(int, stored);
        QFETCH(bool, ask_after);
        QFETCH(bool, save_after);
        const QJsonArray old{stored_record(record::events, QStringLiteral("x"))};
        floating_fixture fixture;
        QVERIFY2(fixture.start(old), qPrintable(fixture.server.error));
        settings::user_settings user = fixture.account.manager->user_settings();
        user.common.floating_views.ask_on_exit = ask;
        user.common.floating_views.save_on_exit = !ask;
        QVERIFY(fixture.account.manager->set_user_settings(fixture.account.manager->current_account(), user));
        MainWindow window(fixture.env());
        mixins::floating_window* view = window.open_floating_window(tag(node_tag::private_views_element, 17), true, nullptr);
        QVERIFY(view);
        exit_answer answer;
        answer.button = button;
        answer.tick = tick;
        answer_with(answer);
        window.show();
        QCloseEvent close;
        QApplication::sendEvent(&window, &close);
        QCOMPARE(answer.asked, ask ? 1 : 0);
        if (ask) {
            QCOMPARE(answer.title, QStringLiteral("Сохранение открытых видов"));
            QCOMPARE(answer.text, QStringLiteral("Восстановить открытые окна при следующем запуске?"));
        }
        QCOMPARE(close.isAccepted(), result);
        const settings::user_settings after = fixture.account.manager->user_settings();
        if (stored < 0) {
            QCOMPARE(after.ui.floating.size(), 1);
            QCOMPARE(after.ui.floating.first().ident, QStringLiteral("x"));
            QCOMPARE(window.floatingWindows().size(), 1);
            return;
        }
        QCOMPARE(after.ui.floating.size(), stored);
        if (stored > 0)
            QCOMPARE(after.ui.floating.first().ident, QStringLiteral("tag:private_views_element:17"));
        QCOMPARE(after.common.floating_views.ask_on_exit, ask_after);
        QCOMPARE(after.common.floating_views.save_on_exit, save_after);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(window.floatingWindows().isEmpty());
        if (ask_after)
            return;
        // No longer asked: the rule decides.
        QVERIFY(window.open_floating_window(tag(node_tag::journal, 0), true, nullptr));
        QVERIFY(window.prepare_exit());
        QCOMPARE(answer.asked, ask ? 1 : 0);
        const QList<record> next = fixture.account.manager->user_settings().ui.floating;
        QCOMPARE(next.size(), save_after ? 1 : 0);
    }

    // Only windows of the display profile: no question, the list cleared.
    void only_profile_windows()
    {
        const QJsonArray old{stored_record(record::events, QStringLiteral("x"))};
        floating_fixture fixture;
        QVERIFY2(fixture.start(old), qPrintable(fixture.server.error));
        MainWindow window(fixture.env());
        settings::structures::assignment assignment;
        assignment.content = settings::structures::content_spec(QStringLiteral("view"), 17, QStringLiteral("private"));
        mixins::floating_window* owned = window.displayLayout()->open_window(assignment);
        QVERIFY(owned);
        QVERIFY(window.displayLayout()->owns_window(owned));
        QCOMPARE(window.floatingWindows().size(), 1);
        exit_answer answer;
        answer_with(answer);
        QVERIFY(window.prepare_exit());
        QCOMPARE(answer.asked, 0);
        QVERIFY(fixture.account.manager->user_settings().ui.floating.isEmpty());
    }

    // A private view stored at exit reopens, tracked, at its geometry (brought onto
    // the screen) in a new window 100 ms after the first show; a second show opens nothing more.
    void restore_after_exit()
    {
        floating_fixture fixture;
        QVERIFY2(fixture.start(), qPrintable(fixture.server.error));
        QRect stored_rect;
        {
            MainWindow window(fixture.env());
            mixins::floating_window* view =
                window.open_floating_window(tag(node_tag::private_views_element, 17), true, nullptr);
            QVERIFY(view);
            widget_of(view)->window()->setGeometry(QRect(150, 160, 820, 610));
            stored_rect = widget_of(view)->window()->geometry();
            exit_answer answer;
            answer_with(answer);
            QVERIFY(window.prepare_exit());
            QCOMPARE(answer.asked, 1);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(fixture.account.manager->user_settings().ui.floating.size(), 1);

        MainWindow window(fixture.env());
        window.show();
        QVERIFY(window.floatingWindows().isEmpty());
        fixture.clock.advance(99);
        QVERIFY(window.floatingWindows().isEmpty());
        fixture.clock.advance(1);
        QCOMPARE(window.floatingWindows().size(), 1);
        QWidget* reopened = widget_of(window.floatingWindows().first());
        QCOMPARE(reopened->windowTitle(), QStringLiteral("Личный"));
        // Where the screens hold it (brought onto this small screen).
        QCOMPARE(reopened->window()->geometry(), settings::on_screen(stored_rect));

        window.hide();
        window.show();
        fixture.clock.advance(500);
        QCOMPARE(window.floatingWindows().size(), 1);
    }

    void restore_records_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("ident");
        QTest::addColumn<QString>("warning"); // empty: a window opens
        QTest::newRow("invalid base") << int(record::plan) << "tag:x" << "Floating window ident \"tag:x\" at position 0 has invalid ident base for type plan";
        QTest::newRow("invalid payload") << int(record::plan) << "server:main" << "Floating window ident \"server:main\" at position 0 has invalid payload format: expected \"server:ID\", got main";
        QTest::newRow("missing server") << int(record::plan) << "server:{nowhere}:5" << "Floating window ident \"server:{nowhere}:5\" at position 0 requires missing server \"{nowhere}\"";
        QTest::newRow("missing schema") << int(record::plan) << "server:main:6" << "Floating window ident \"server:main:6\" at position 0 requires missing schema ID \"6\"";
        QTest::newRow("plan") << int(record::plan) << "server:main:5" << QString();
        QTest::newRow("missing report") << int(record::report) << "report:/gone" << "Floating window ident \"report:/gone\" at position 0 refers to a missing report";
        QTest::newRow("report") << int(record::report) << "report:/reports/traffic" << QString();
        QTest::newRow("invalid tag") << int(record::view) << "tag:camera:1" << "Floating window ident \"tag:camera:1\" at position 0 has invalid tag";
        QTest::newRow("missing in model") << int(record::view) << "tag:private_views_element:18" << "Floating window tag \"7:18\" at position 0 missing in model";
        QTest::newRow("id not a number") << int(record::view) << "tag:private_views_element:x" << "Floating window tag \"7:0\" at position 0 missing in model";
        QTest::newRow("view") << int(record::view) << "tag:private_views_element:17" << QString();
        QTest::newRow("zone control of a missing server") << int(record::guard_monitor) << "server:{nowhere}" << "Floating window ident \"server:{nowhere}\" at position 0 requires missing server \"{nowhere}\"";
        QTest::newRow("zone control") << int(record::guard_monitor) << "server:main" << QString();
        QTest::newRow("journal, any ident") << int(record::events) << "whatever" << QString();
        QTest::newRow("monitoring, any ident") << int(record::monitoring) << "" << QString();
    }

    // Each stored record either opens its window, tracked, or gives one warning.
    void restore_records()
    {
        QFETCH(int, type);
        QFETCH(QString, ident);
        QFETCH(QString, warning);
        floating_fixture fixture;
        QVERIFY2(fixture.start(), qPrintable(fixture.server.error));
        MainWindow window(fixture.env());
        const qint64 mark = testsupport::journal_mark();
        window.restore_floating_window(0, record(type, ident, settings::geometry(QRect(100, 100, 800, 600), false, false)));
        const QStringList warnings = journal_texts(mark, logs::message_level::warning);
        if (warning.isEmpty()) {
            QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
            QCOMPARE(window.floatingWindows().size(), 1);
        } else {
            QCOMPARE(warnings, QStringList{warning});
            QVERIFY(window.floatingWindows().isEmpty());
        }
    }

    // A plan record and a zone-control record naming the second server open that
    // server's plan and zone control, not the main server's.
    void records_of_second_server()
    {
        floating_fixture fixture;
        QVERIFY2(fixture.start(), qPrintable(fixture.server.error));
        QVERIFY2(fixture.server.add_server(QStringLiteral("Второй"), true), qPrintable(fixture.server.error));
        const QString other = db::servers::instance()->list().last()->ident();
        QVERIFY(!other.isEmpty());
        QVERIFY(fixture.server.server.set_schemas("admin", {floating_schema(5, "Склад")}));
        db::servers::instance()->find(other)->api()->reloadUserSettings();
        // The main server keeps "Офис" as it read it at sign-in; the second reads "Склад".
        MainWindow window(fixture.env());
        QVERIFY(floating_plan_tag(*window.model(), 5, other).is_valid());
        window.restore_floating_window(0, record(record::plan, "server:" + other + ":5", settings::geometry()));
        window.restore_floating_window(1, record(record::guard_monitor, "server:" + other, settings::geometry()));
        QCOMPARE(window.floatingWindows().size(), 2);
        QCOMPARE(window.floatingWindows().at(0)->save().ident, "server:" + other + ":5");
        auto* zones = dynamic_cast<VZoneControl*>(window.floatingWindows().at(1));
        QVERIFY(zones);
        QCOMPARE(zones->server(), other);
    }

    // 414 retitles the floating plan of that server and id; 415 for a removed plan
    // closes it, while another server's plan of the same id stays.
    void plan_events()
    {
        floating_fixture fixture;
        QVERIFY2(fixture.start(), qPrintable(fixture.server.error));
        QVERIFY2(fixture.server.add_server(QStringLiteral("Второй"), false), qPrintable(fixture.server.error));
        const QString other = db::servers::instance()->list().last()->ident();
        QVERIFY(fixture.server.server.set_schemas("op", {floating_schema(5, "Склад")}));
        db::servers::instance()->find(other)->api()->reloadUserSettings();
        MainWindow window(fixture.env());
        QPointer<QWidget> main_plan(widget_of(window.open_floating_window(floating_plan_tag(*window.model(), 5, QString()), true, nullptr)));
        QPointer<QWidget> other_plan(widget_of(window.open_floating_window(floating_plan_tag(*window.model(), 5, other), true, nullptr)));
        QVERIFY(main_plan && other_plan);
        QCOMPARE(main_plan->windowTitle(), QStringLiteral("Офис"));

        QVERIFY(fixture.server.server.set_schemas("admin", {floating_schema(5, "Офис, 2 этаж")}));
        window.on_sse_event(QString(), floating_plan_event(414, QString()));
        QCOMPARE(main_plan->windowTitle(), QStringLiteral("Офис, 2 этаж"));
        QCOMPARE(other_plan->windowTitle(), QStringLiteral("Склад"));

        QVERIFY(fixture.server.server.set_schemas("admin", {}));
        window.on_sse_event(QString(), floating_plan_event(415, QString()));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTRY_VERIFY_WITH_TIMEOUT(!main_plan, testsupport::event_deadline_ms);
        QVERIFY(other_plan);
        QCOMPARE(window.floatingWindows().size(), 1);
    }
};

VELUNAR_TEST(main_window_floating_test)
#include "test_main_window_floating.moc"
