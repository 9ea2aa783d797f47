#include "common/alarm_monitor.h"
#include "common/directory.h"
#include "common/view.h"
#include "db/server.h"
#include "db/servers.h"
#include "displays/content_menu.h"
#include "displays/reports_provider.h"
#include "menu_entries.h"
#include "profile_settings.h"
#include "settings/structures/constants.h"
#include "settings/user_settings.h"
#include "support/test_server.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtTest/QtTest>
#include <QtWidgets/QMenu>

using displays::content_menu_options;
using settings::structures::content_spec;
namespace kind = settings::structures::content_kind;

Q_DECLARE_METATYPE(settings::structures::content_spec)

namespace {

using testsupport::menu_action;

const QString admin_password = QStringLiteral("admin-pass");

// A test server whose "admin" is a guard user with one plan.
struct guard_server {
    testsupport::temp_dir dir;
    testsupport::test_server server;

    bool start()
    {
        const QJsonObject plan{{"ID", 1}, {"Name", QStringLiteral("Первый этаж")}, {"ParentID", 0}, {"URL", "/plans/1"}};
        const QJsonArray users{QJsonObject{
            {"Login", "admin"},
            {"Password", admin_password},
            {"UserID", 1},
            {"Settings", QJsonObject{{"IsGuardUser", 1}, {"IsAccountUserAdmin", 1}, {"Schemas", QJsonArray{plan}}}}}};
        return dir.write(QStringLiteral("users.json"), QJsonDocument(users).toJson())
            && dir.write(QStringLiteral("cameras.json"), "[]") && dir.write(QStringLiteral("time.json"), "{\"TimeOffset\": 10800}")
            && server.start(dir.path());
    }
};

std::shared_ptr<common::view> make_view(int id, const QString& name, int view_type)
{
    auto v = std::make_shared<common::view>();
    v->id = id;
    v->name = name;
    v->view_type = view_type;
    return v;
}

} // namespace

class test_content_menu : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::isolate_user_folders(); }
    void cleanup() { displays::set_reports_provider({}); }

    void all_flags_without_sources()
    {
        profile_settings settings;
        QVERIFY(settings.start());
        db::servers registry(settings.manager.get());
        const displays::content_sources sources{settings.manager.get(), &registry};
        std::unique_ptr<QMenu> menu(displays::build_content_menu(nullptr, content_menu_options::all(), {}, sources));
        QCOMPARE(testsupport::menu_texts(menu.get()),
                 (QStringList{"Главное окно", "Мониторинг", "События", "-", "Не задано"}));

        // A shared folder with only a map and an empty subfolder: no "Вид".
        settings::user_settings next = settings.manager->user_settings().deep_copy();
        auto folder = std::make_shared<common::directory>();
        folder->name = QStringLiteral("Папка");
        folder->children << make_view(3, QStringLiteral("Карта"), 2) << std::make_shared<common::directory>();
        next.views.pub << folder;
        next.views.priv << make_view(8, QStringLiteral("Мой"), 1);
        QVERIFY(settings.manager->set_user_settings(settings.manager->current_account(), next));
        content_menu_options shared_only = content_menu_options::all();
        shared_only.private_views = false;
        menu.reset(displays::build_content_menu(nullptr, shared_only, {}, sources));
        QVERIFY(!menu_action(menu.get(), QStringLiteral("Вид")));
        // With private views it comes back, holding "Частные" only.
        content_spec picked;
        menu.reset(displays::build_content_menu(nullptr, content_menu_options::all(),
                                                [&picked](const content_spec& c) { picked = c; }, sources));
        QAction* views = menu_action(menu.get(), QStringLiteral("Вид"));
        QVERIFY(views && views->menu());
        QCOMPARE(testsupport::menu_texts(views->menu()), QStringList{"Частные"});
        menu_action(views->menu(), QStringLiteral("Частные"))->menu()->actions().first()->trigger();
        QCOMPARE(picked, content_spec(kind::view, 8, QStringLiteral("private")));
    }

    void guard_servers_and_plans()
    {
        guard_server first;
        guard_server second;
        QVERIFY2(first.start(), qPrintable(first.server.error_text()));
        QVERIFY2(second.start(), qPrintable(second.server.error_text()));
        profile_settings settings;
        QVERIFY(settings.start());
        db::servers registry(settings.manager.get());
        QString error;
        QVERIFY2(registry.add(QStringLiteral("Склад"), first.server.address(), QStringLiteral("admin"), admin_password, error,
                              {}, {}, 5000),
                 qPrintable(error));
        const QString first_ident = registry.list().last()->ident();
        const displays::content_sources sources{settings.manager.get(), &registry};

        content_spec picked;
        std::unique_ptr<QMenu> menu(displays::build_content_menu(
            nullptr, content_menu_options::all(), [&picked](const content_spec& c) { picked = c; }, sources));
        QAction* zones = menu_action(menu.get(), QStringLiteral("Управление зонами"));
        QVERIFY(zones && !zones->menu());
        zones->trigger();
        QCOMPARE(picked, content_spec(kind::guard_monitor, 0, first_ident));
        QAction* plans = menu_action(menu.get(), QStringLiteral("План"));
        QVERIFY(plans && plans->menu());
        menu_action(plans->menu(), QStringLiteral("Первый этаж"))->trigger();
        QCOMPARE(picked, content_spec(kind::plan, 1, first_ident));
        QCOMPARE(displays::describe_content(picked, sources), QStringLiteral("План: Первый этаж"));

        QVERIFY2(registry.add(QStringLiteral("Офис"), second.server.address(), QStringLiteral("admin"), admin_password, error,
                              {}, {}, 5000),
                 qPrintable(error));
        menu.reset(displays::build_content_menu(nullptr, content_menu_options::all(), {}, sources));
        zones = menu_action(menu.get(), QStringLiteral("Управление зонами"));
        QVERIFY(zones && zones->menu());
        QCOMPARE(testsupport::menu_texts(zones->menu()), (QStringList{"Склад", "Офис"}));
        QCOMPARE(menu_action(menu.get(), QStringLiteral("План"))->menu()->actions().size(), 2);
        QCOMPARE(displays::describe_content(content_spec(kind::plan, 2, first_ident), sources), QStringLiteral("План: удалён"));
    }

    void describe_data()
    {
        QTest::addColumn<content_spec>("content");
        QTest::addColumn<bool>("with_reports");
        QTest::addColumn<QString>("expected");

        QTest::newRow("plan, no server") << content_spec(kind::plan, 1, QStringLiteral("nowhere")) << false
                                         << QStringLiteral("План: сервер недоступен");
        QTest::newRow("report, empty list") << content_spec(kind::report, 0, QStringLiteral("/r/1")) << false
                                            << QStringLiteral("Отчёт");
        QTest::newRow("report, listed") << content_spec(kind::report, 0, QStringLiteral("/r/1")) << true
                                        << QStringLiteral("Отчёт: Смены");
        QTest::newRow("report, gone") << content_spec(kind::report, 0, QStringLiteral("/r/9")) << true
                                      << QStringLiteral("Отчёт: удалён");
        QTest::newRow("view, gone") << content_spec(kind::view, 99, QStringLiteral("common")) << false
                                    << QStringLiteral("Вид: удалён");
        QTest::newRow("view, other scope looks among private") << content_spec(kind::view, 8, QStringLiteral("whatever"))
                                                               << false << QStringLiteral("Вид: Мой");
        QTest::newRow("view, common") << content_spec(kind::view, 4, QStringLiteral("common")) << false
                                      << QStringLiteral("Вид: Холл");
        QTest::newRow("view id compared as 32 bits")
            << content_spec(kind::view, (qint64(1) << 32) + 4, QStringLiteral("common")) << false << QStringLiteral("Вид: Холл");
        QTest::newRow("map, gone") << content_spec(kind::map, 5, QString()) << false << QStringLiteral("Карта: удалена");
        QTest::newRow("alarm monitor, gone") << content_spec(kind::alarm_monitor, 5, QString()) << false
                                             << QStringLiteral("ТЭ: удалён");
        QTest::newRow("alarm monitor") << content_spec(kind::alarm_monitor, 2, QString()) << false
                                       << QStringLiteral("ТЭ: Вход");
        QTest::newRow("zones, no server") << content_spec(kind::guard_monitor, 0, QStringLiteral("nowhere")) << false
                                          << QStringLiteral("Управление зонами: сервер недоступен");
        QTest::newRow("unknown type") << content_spec(QStringLiteral("hologram"), 0, QString()) << false
                                      << QStringLiteral("Не задано");
        QTest::newRow("empty") << content_spec(kind::empty, 0, QString()) << false << QStringLiteral("Не задано");
    }

    void describe()
    {
        QFETCH(content_spec, content);
        QFETCH(bool, with_reports);
        QFETCH(QString, expected);
        profile_settings settings;
        QVERIFY(settings.start());
        settings::user_settings next = settings.manager->user_settings().deep_copy();
        next.views.pub << make_view(4, QStringLiteral("Холл"), 1);
        next.views.priv << make_view(8, QStringLiteral("Мой"), 1);
        common::alarm_monitor monitor;
        monitor.id = 2;
        monitor.name = QStringLiteral("Вход");
        next.alarm_monitors << monitor;
        QVERIFY(settings.manager->set_user_settings(settings.manager->current_account(), next));
        db::servers registry(settings.manager.get());
        if (with_reports)
            displays::set_reports_provider([] { return displays::report_list{{QStringLiteral("Смены"), QStringLiteral("/r/1")}}; });
        QCOMPARE(displays::describe_content(content, {settings.manager.get(), &registry}), expected);
    }
};

QTEST_MAIN(test_content_menu)
#include "test_content_menu.moc"
