// The server registry: adding and saving servers, loading the saved ones, the
// availability checks and their subscribers, the timers on a manual clock, and the
// look-ups. Every registry here has its own settings manager over a fresh folder.
#include "db_fixture.h"

#include "api/client.h"
#include "core/logs/journal.h"
#include "core/utils/manual_clock.h"
#include "db/events/ident.h"
#include "db/servers.h"
#include "settings/manager.h"
#include "settings/server.h"
#include "settings/user_settings.h"

#include <QtCore/QRegularExpression>
#include <QtTest/QtTest>

#include <algorithm>
#include <array>
#include <memory>

namespace {

using camera_list = common::camera::ident_list;
using dbtest::add_op;
using dbtest::op_account;
using dbtest::settings_place;

QString text_of(const camera_list& cameras)
{
    QStringList texts;
    for (const common::camera::ident& camera : cameras)
        texts << camera.to_string(false);
    return QLatin1Char('(') + texts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QStringList json_texts(const QList<settings::server>& entries)
{
    QStringList texts;
    for (const settings::server& e : entries)
        texts << QString::fromUtf8(QJsonDocument(e.write()).toJson(QJsonDocument::Compact));
    return texts;
}

// The three-line records of the availability check since the mark.
QList<QStringList> check_records(qint64 since)
{
    QList<QStringList> found;
    for (const logs::record& r : testsupport::journal_records_since(since, logs::category::servers)) {
        if (r.function == QLatin1String("check_unavailable") && r.lines.size() == 3)
            found << r.lines;
    }
    return found;
}

} // namespace

class registry_test : public QObject
{
    Q_OBJECT

private slots:
    // The program's registry takes the console handler of the "server" commands
    // first, so that the registries of the tests are refused there and never stay
    // registered after their end.
    void initTestCase() { QVERIFY(db::servers::instance()); }

    // The first add is the main server and saves nothing; the second gets a UUID,
    // is saved without scheme and alone is checked a second later.
    void add_main_then_further()
    {
        dbtest::server_over_fixture main_server, further;
        dbtest::fixture files;
        files.unavailable = dbtest::unavailable_entries({1});
        QVERIFY2(main_server.start(files), qPrintable(main_server.error_text()));
        files.unavailable = dbtest::unavailable_entries({2});
        QVERIFY2(further.start(files), qPrintable(further.error_text()));

        settings_place place(op_account(main_server.address()));
        QVERIFY(place.loaded);
        utils::manual_clock clock;
        db::servers registry(place.manager.get(), &clock);
        QObject subscriber;
        QStringList added;
        db::servers::subscriber_cbs cbs;
        cbs.added = [&added](const QString& ident) { added << ident; };
        registry.subscribe(&subscriber, cbs);

        const QByteArray before = place.file_bytes();
        const qint64 mark = testsupport::journal_mark();
        QString main_ident = QStringLiteral("unset");
        QVERIFY(add_op(registry, QString(), main_server.address(), &main_ident));
        QCOMPARE(main_ident, QString());
        QCOMPARE(place.file_bytes(), before);
        QVERIFY(place.saved().isEmpty());
        QCOMPARE(clock.pending(), 0);
        bool logged = false;
        for (const logs::record& r : testsupport::journal_records_since(mark, logs::category::servers))
            logged = logged || r.lines == QStringList{QStringLiteral("Added server, ident \"\"")};
        QVERIFY(logged);

        QString ident;
        QVERIFY(add_op(registry, QStringLiteral("Второй"), QStringLiteral("http://") + further.host_port(), &ident));
        QVERIFY2(QRegularExpression(QStringLiteral("^\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}$"))
                     .match(ident)
                     .hasMatch(),
                 qPrintable(ident));
        QCOMPARE(added, (QStringList{QString(), ident}));
        QCOMPARE(registry.idents(), (QStringList{QString(), ident}));
        const QList<settings::server> saved = place.saved();
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved.first().guid, ident);
        QCOMPARE(saved.first().name, QStringLiteral("Второй"));
        QCOMPARE(saved.first().account.server, further.address());
        QCOMPARE(saved.first().account.login, QStringLiteral("op"));
        QCOMPARE(saved.first().account.password(), dbtest::op_password);
        QVERIFY(place.file_bytes().contains(ident.toUtf8()));

        QVERIFY(main_server.server().clear_requests());
        QVERIFY(further.server().clear_requests());
        clock.advance(db::servers::timer_intervals().targeted_check_ms - 1);
        QCOMPARE(further.count(QStringLiteral("/api/GetUnavailableCameras")), 0);
        clock.advance(1);
        QCOMPARE(further.count(QStringLiteral("/api/GetUnavailableCameras")), 1);
        QCOMPARE(main_server.count(QStringLiteral("/api/GetUnavailableCameras")), 0);
        QCOMPARE(registry.unavailable_cameras(), (camera_list{common::camera::ident(ident, 2)}));
    }

    // Saved entries A (reachable), B (nothing listening) and C (no password): only A
    // joins. Saving afterwards replaces A in its place and keeps B and C as they were.
    void start_and_save_in_place()
    {
        dbtest::server_over_fixture main_server, reachable;
        QVERIFY2(main_server.start({}), qPrintable(main_server.error_text()));
        QVERIFY2(reachable.start({}), qPrintable(reachable.error_text()));
        settings_place place(op_account(main_server.address()));
        const QString silent = dbtest::silent_address();
        const settings::server a(QStringLiteral("{aaaaaaaa-0000-0000-0000-000000000001}"), op_account(reachable.address()),
                                 QStringLiteral("Склад"));
        const settings::server b(QStringLiteral("{bbbbbbbb-0000-0000-0000-000000000002}"), op_account(silent), QString());
        const settings::server c(QStringLiteral("{cccccccc-0000-0000-0000-000000000003}"),
                                 op_account(reachable.address(), QString()), QStringLiteral("Без пароля"));
        place.set_saved(QStringLiteral("Главный"), {a, b, c});

        utils::manual_clock clock;
        db::servers registry(place.manager.get(), &clock);
        QVERIFY(add_op(registry, QString(), main_server.address()));
        QObject subscriber;
        int loaded = 0;
        QStringList renamed, removed;
        db::servers::subscriber_cbs cbs;
        cbs.loaded = [&loaded] { ++loaded; };
        cbs.name_changed = [&renamed](const QString& ident) { renamed << ident; };
        cbs.removed = [&removed](const QString& ident) { removed << ident; };
        registry.subscribe(&subscriber, cbs);

        QStringList announced;
        int reports = 0;
        db::servers::load_cbs load;
        load.on_server = [&announced](const QString& name, quint64 count) { announced << QStringLiteral("%1|%2").arg(name).arg(count); };
        load.on_progress = [&reports](db::server::progress_cbs::stage, uint, uint, quint64) { ++reports; };
        load.on_stage = [](db::server::progress_cbs::stage) { QFAIL("on_stage is never called"); };
        registry.start(load);

        QCOMPARE(announced, (QStringList{QStringLiteral("Склад|3"), silent + QStringLiteral("|3")}));
        QCOMPARE(registry.idents(), (QStringList{QString(), a.guid}));
        QCOMPARE(loaded, 1);
        QVERIFY(reports > 0);
        QCOMPARE(registry.find(QString())->name(), QStringLiteral("Главный"));
        QCOMPARE(registry.find(a.guid)->display_name(), QStringLiteral("Склад"));
        QCOMPARE(reachable.count(QStringLiteral("/api/login")), 1);

        // A second start connects no server twice.
        registry.start({});
        QCOMPARE(registry.idents(), (QStringList{QString(), a.guid}));
        QCOMPARE(reachable.count(QStringLiteral("/api/login")), 1);

        registry.rename(a.guid, QStringLiteral("Склад 2"));
        QCOMPARE(renamed, QStringList{a.guid});
        settings::server a_renamed = a;
        a_renamed.name = QStringLiteral("Склад 2");
        QCOMPARE(json_texts(place.saved()), json_texts({a_renamed, b, c}));
        QCOMPARE(place.manager->user_settings().name, QStringLiteral("Главный"));

        // Unknown idents change nothing and save nothing.
        const QByteArray before = place.file_bytes();
        registry.rename(QStringLiteral("{unknown}"), QStringLiteral("x"));
        registry.remove(QStringLiteral("{unknown}"));
        QCOMPARE(place.file_bytes(), before);

        db::server* kept = registry.find(a.guid);
        registry.remove(a.guid);
        QCOMPARE(removed, QStringList{a.guid});
        QCOMPARE(json_texts(place.saved()), json_texts({b, c}));
        QVERIFY(!registry.find(a.guid));
        // A pointer handed out before stays usable.
        QCOMPARE(kept->name(), QStringLiteral("Склад 2"));
        QCOMPARE(kept->api()->getLogin(), QStringLiteral("op"));
    }

    // The checks of unavailable cameras: what they log and what the subscribers hear.
    void unavailable_checks()
    {
        dbtest::server_over_fixture main_server, further;
        dbtest::fixture files;
        files.unavailable = dbtest::unavailable_entries({5, 7});
        QVERIFY2(main_server.start(files), qPrintable(main_server.error_text()));
        files.unavailable = dbtest::unavailable_entries({3});
        QVERIFY2(further.start(files), qPrintable(further.error_text()));
        settings_place place(op_account(main_server.address()));
        utils::manual_clock clock;
        db::servers registry(place.manager.get(), &clock);
        QVERIFY(add_op(registry, QString(), main_server.address()));

        QStringList heard;
        const auto listener = [&heard](const camera_list& all, const camera_list& again, const camera_list& newly) {
            heard << text_of(all) + QLatin1Char('|') + text_of(again) + QLatin1Char('|') + text_of(newly);
        };
        QObject first;
        db::servers::subscriber_cbs cbs;
        cbs.unavailable_changed = listener;
        registry.subscribe(&first, cbs);
        QCOMPARE(heard, QStringList{QStringLiteral("()|()|()")});

        qint64 mark = testsupport::journal_mark();
        registry.start({});
        clock.advance(db::servers::timer_intervals().first_check_ms);
        QCOMPARE(check_records(mark), (QList<QStringList>{{QStringLiteral("Unavailable check (targeted=0):"),
                                                           QStringLiteral("Old list: ()"),
                                                           QStringLiteral("New list: (-/5, -/7)")}}));
        QCOMPARE(heard.last(), QStringLiteral("(-/5, -/7)|()|(-/5, -/7)"));
        QCOMPARE(registry.unavailable_cameras(), (camera_list{common::camera::ident(QString(), 5), common::camera::ident(QString(), 7)}));

        // The same cameras in another order are a change with nothing gained or lost.
        QVERIFY(main_server.server().set_unavailable_cameras(dbtest::unavailable_entries({7, 5})));
        registry.check_unavailable(nullptr);
        QCOMPARE(heard.size(), 3);
        QCOMPARE(heard.last(), QStringLiteral("(-/7, -/5)|()|()"));
        registry.check_unavailable(nullptr);
        QCOMPARE(heard.size(), 3);

        // A new subscriber hears the whole list at once; a second subscribe keeps the first set.
        QStringList second_heard;
        QObject second;
        db::servers::subscriber_cbs other;
        other.unavailable_changed = [&second_heard](const camera_list& all, const camera_list& again, const camera_list& newly) {
            second_heard << text_of(all) + QLatin1Char('|') + text_of(again) + QLatin1Char('|') + text_of(newly);
        };
        registry.subscribe(&second, other);
        QCOMPARE(second_heard, QStringList{QStringLiteral("(-/7, -/5)|()|(-/7, -/5)")});
        registry.subscribe(&first, other);
        QCOMPARE(heard.size(), 3);
        QCOMPARE(second_heard.size(), 1);
        registry.unsubscribe(&second);

        // A further server's targeted check adds its cameras after the others.
        QString ident;
        QVERIFY(add_op(registry, QString(), further.address(), &ident));
        mark = testsupport::journal_mark();
        clock.advance(db::servers::timer_intervals().targeted_check_ms);
        const QString g3 = ident + QStringLiteral("/3");
        QCOMPARE(heard.last(), QStringLiteral("(-/7, -/5, %1)|()|(%1)").arg(g3));
        QCOMPARE(check_records(mark).value(0).value(0), QStringLiteral("Unavailable check (targeted=1):"));
        QCOMPARE(second_heard.size(), 1);

        // Camera 7 comes back; then the further server fails and its cameras count as available.
        QVERIFY(main_server.server().set_unavailable_cameras(dbtest::unavailable_entries({5})));
        registry.check_unavailable(nullptr);
        QCOMPARE(heard.last(), QStringLiteral("(-/5, %1)|(-/7)|()").arg(g3));
        QVERIFY(further.server().add_rule(testsupport::rule(QStringLiteral("/api/GetUnavailableCameras")).error_code(6).count(0)));
        registry.check_unavailable(nullptr);
        QCOMPARE(heard.last(), QStringLiteral("(-/5)|(%1)|()").arg(g3));

        // A destroyed subscriber is forgotten.
        {
            QObject brief;
            db::servers::subscriber_cbs gone;
            gone.unavailable_changed = [](const camera_list&, const camera_list&, const camera_list&) {};
            registry.subscribe(&brief, gone);
        }
        QVERIFY(main_server.server().set_unavailable_cameras(QJsonArray()));
        registry.check_unavailable(nullptr);
        QCOMPARE(heard.last(), QStringLiteral("()|(-/5)|()"));
    }

    // The clock ticks every second, the time is read again every 300000 ms, the
    // check runs every interval; stop ends all three and keeps the servers alive.
    void timers()
    {
        dbtest::server_over_fixture main_server;
        dbtest::fixture files;
        files.time = QJsonObject{{QStringLiteral("ServerTime"), QStringLiteral("2024-03-05 12:00:00")},
                                 {QStringLiteral("TimeOffset"), 10800}};
        QVERIFY2(main_server.start(files), qPrintable(main_server.error_text()));
        settings_place place(op_account(main_server.address()));
        utils::manual_clock clock;
        db::servers registry(place.manager.get(), &clock);
        QVERIFY(add_op(registry, QString(), main_server.address()));
        const QDateTime read = QDateTime(QDate(2024, 3, 5), QTime(12, 0), Qt::OffsetFromUTC, 10800);
        QCOMPARE(registry.server_time(QString()), read);

        // The time is read again half a tick after a whole second, so that no tick
        // comes at the same moment.
        db::servers::timer_intervals intervals;
        intervals.time_reload_ms = 300500;
        registry.set_intervals(intervals);
        registry.start({});
        QVERIFY(main_server.server().clear_requests());
        clock.advance(4000);
        QCOMPARE(registry.server_time(QString()), read.addSecs(4));
        const auto checks = [&] { return main_server.count(QStringLiteral("/api/GetUnavailableCameras")); };
        const auto reloads = [&] { return main_server.count(QStringLiteral("/api/getCurrentTime")); };
        QCOMPARE(checks(), 1);

        clock.advance(300500 - 4000 - 1);
        QCOMPARE(reloads(), 0);
        QCOMPARE(registry.server_time(QString()), read.addSecs(300));
        clock.advance(1);
        QCOMPARE(reloads(), 1);
        QCOMPARE(registry.server_time(QString()), read);
        QCOMPARE(checks(), 1);
        // The check at 600000 ms, with the default interval of 10 minutes.
        clock.advance(600000 - 300500 - 1);
        QCOMPARE(checks(), 1);
        clock.advance(1);
        QCOMPARE(checks(), 2);
        QCOMPARE(reloads(), 1);

        // The current interval changes nothing; another one checks at once and then at its pace.
        registry.set_check_interval(db::servers::default_check_interval_min);
        QCOMPARE(checks(), 2);
        registry.set_check_interval(2);
        QCOMPARE(checks(), 3);
        clock.advance(120000);
        QCOMPARE(checks(), 4);

        db::server* main = registry.find(QString());
        registry.stop();
        QVERIFY(registry.list().isEmpty());
        QVERIFY(!registry.server_time(QString()).isValid());
        const int requests = main_server.paths().size();
        clock.advance(600000);
        QCOMPARE(main_server.paths().size(), requests);
        QCOMPARE(main->api()->getLogin(), QStringLiteral("op"));

        // While stopped only the value changes.
        registry.set_check_interval(5);
        QCOMPARE(registry.check_interval(), 5);
        QCOMPARE(main_server.paths().size(), requests);
    }

    // A camera list that failed at the sign-in is asked for again on its own back-off,
    // each request its delay after the one before (5, 10, 30 s, then every 60 s), never
    // at the availability checks, until it comes; the subscribers hear it once.
    void missing_camera_list_back_off_data()
    {
        QTest::addColumn<int>("failures");
        QTest::newRow("comes at the fourth request") << 3;
        QTest::newRow("comes after two requests at the last delay") << 5;
    }

    void missing_camera_list_back_off()
    {
        QFETCH(int, failures);
        dbtest::server_over_fixture main_server;
        dbtest::fixture files;
        files.cameras = dbtest::numbered_cameras(3);
        QVERIFY2(main_server.start(files), qPrintable(main_server.error_text()));
        QVERIFY(main_server.server().add_rule(
            testsupport::rule(QStringLiteral("/api/getCameras")).status(503).count(failures)));
        settings_place place(op_account(main_server.address()));
        utils::manual_clock clock;
        db::servers registry(place.manager.get(), &clock);
        QObject subscriber;
        QStringList loaded;
        db::servers::subscriber_cbs cbs;
        cbs.cameras_loaded = [&loaded](const QString& ident) { loaded << ident; };
        registry.subscribe(&subscriber, cbs);
        QVERIFY(add_op(registry, QString(), main_server.address()));
        db::server* main = registry.find(QString());
        QVERIFY(main->cameras_missing());
        const auto asked = [&] { return main_server.count(QStringLiteral("/api/getCameras")); };
        QCOMPARE(asked(), 1);

        // Nothing before the timers run.
        clock.advance(60000);
        QCOMPARE(asked(), 1);
        registry.start({});
        const std::array<int, 4>& delays = db::servers::camera_retry_delays_ms;
        for (int retry = 0; retry < failures; ++retry) {
            const int delay = delays.at(std::min<size_t>(size_t(retry), delays.size() - 1));
            clock.advance(delay - 1);
            QCOMPARE(asked(), retry + 1);
            clock.advance(1);
            QCOMPARE(asked(), retry + 2);
        }
        QVERIFY(!main->cameras_missing());
        QCOMPARE(loaded, QStringList{QString()});
        QCOMPARE(main->camera_name(2), QStringLiteral("Камера 2"));

        // Come: never asked again, also at the checks of a whole day.
        clock.advance(24 * 3600 * 1000);
        QCOMPARE(asked(), failures + 1);
        QVERIFY(main_server.count(QStringLiteral("/api/GetUnavailableCameras")) > 100);
        QCOMPARE(loaded.size(), 1);
    }

    // stop ends the back-off.
    void stop_ends_the_camera_list_back_off()
    {
        dbtest::server_over_fixture main_server;
        QVERIFY2(main_server.start(dbtest::fixture()), qPrintable(main_server.error_text()));
        QVERIFY(main_server.server().add_rule(testsupport::rule(QStringLiteral("/api/getCameras")).status(503).count(0)));
        settings_place place(op_account(main_server.address()));
        utils::manual_clock clock;
        db::servers registry(place.manager.get(), &clock);
        QVERIFY(add_op(registry, QString(), main_server.address()));
        registry.start({});
        clock.advance(db::servers::camera_retry_delays_ms.at(0));
        QCOMPARE(main_server.count(QStringLiteral("/api/getCameras")), 2);
        registry.stop();
        clock.advance(3600 * 1000);
        QCOMPARE(main_server.count(QStringLiteral("/api/getCameras")), 2);
    }

    void contains_data()
    {
        QTest::addColumn<QString>("address"); // {port}: the server's port, {other}: another
        QTest::addColumn<QString>("login");
        QTest::addColumn<bool>("kept");
        QTest::newRow("as typed") << "127.0.0.1:{port}" << "op" << true;
        QTest::newRow("https") << "https://127.0.0.1:{port}/" << "op" << true;
        QTest::newRow("http, spaces, capitals") << " HTTP://127.0.0.1:{port}/ " << "op" << true;
        QTest::newRow("trailing slashes") << "127.0.0.1:{port}//" << "op" << true;
        QTest::newRow("another login") << "127.0.0.1:{port}" << "admin" << false;
        QTest::newRow("another port") << "127.0.0.1:{other}" << "op" << false;
    }

    void contains()
    {
        QFETCH(QString, address);
        QFETCH(QString, login);
        QFETCH(bool, kept);
        dbtest::server_over_fixture main_server;
        QVERIFY2(main_server.start({}), qPrintable(main_server.error_text()));
        settings_place place(op_account(main_server.address()));
        db::servers registry(place.manager.get(), nullptr);
        QVERIFY(add_op(registry, QString(), main_server.address()));
        const int port = main_server.server().port();
        address.replace(QStringLiteral("{port}"), QString::number(port)).replace(QStringLiteral("{other}"), QString::number(port + 1));
        QCOMPARE(registry.contains(address, login), kept);
    }

    // Which server's clock answers, and which server a camera or an event finds.
    void look_ups()
    {
        dbtest::server_over_fixture first, second;
        dbtest::fixture files;
        files.time = QJsonObject{{QStringLiteral("ServerTime"), QStringLiteral("2024-03-05 12:00:00")},
                                 {QStringLiteral("TimeOffset"), 10800}};
        QVERIFY2(first.start(files), qPrintable(first.error_text()));
        files.time = QJsonObject{{QStringLiteral("ServerTime"), QStringLiteral("2024-03-05 14:00:00")},
                                 {QStringLiteral("TimeOffset"), 18000}};
        QVERIFY2(second.start(files), qPrintable(second.error_text()));
        settings_place place(op_account(first.address()));
        utils::manual_clock clock;
        db::servers registry(place.manager.get(), &clock);

        QVERIFY(!registry.server_time(QString()).isValid());
        QVERIFY(!registry.find(QString()));
        QVERIFY(add_op(registry, QString(), first.address()));
        const QDateTime first_time = registry.find(QString())->server_time();
        QVERIFY(first_time.isValid());
        QCOMPARE(registry.server_time(QStringLiteral("{unknown}")), first_time);
        QCOMPARE(registry.server_time(common::camera::ident(QStringLiteral("{unknown}"), 3)), first_time);

        QString ident;
        QVERIFY(add_op(registry, QString(), second.address(), &ident));
        const QDateTime second_time = QDateTime(QDate(2024, 3, 5), QTime(14, 0), Qt::OffsetFromUTC, 18000);
        QCOMPARE(registry.server_time(ident), second_time);
        QCOMPARE(registry.server_time(common::camera::ident(ident, 1)), second_time);
        QVERIFY(!registry.server_time(QStringLiteral("{unknown}")).isValid());
        QCOMPARE(registry.server_time(QString()), first_time);

        QCOMPARE(registry.find(common::camera::ident(ident, 4)), registry.list().at(1));
        QCOMPARE(registry.find(db::events::ident{ident, 12}), registry.list().at(1));
        QCOMPARE(registry.find(db::events::ident{QString(), 12}), registry.list().at(0));
        QVERIFY(!registry.find(common::camera::ident(QStringLiteral("{unknown}"), 4)));
    }

    void test_connection_data()
    {
        QTest::addColumn<bool>("listening");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("error");
        QTest::newRow("signs in") << true << dbtest::op_password << true << "";
        QTest::newRow("wrong password") << true << "wrong" << false << "Forced refusal";
        QTest::newRow("nothing listening") << false << dbtest::op_password << false << "Ошибка подключения";
    }

    // A client of its own that the registry does not keep.
    void test_connection()
    {
        QFETCH(bool, listening);
        QFETCH(QString, password);
        QFETCH(bool, connected);
        QFETCH(QString, error);
        dbtest::server_over_fixture fixture;
        QVERIFY2(fixture.start({}), qPrintable(fixture.error_text()));
        QVERIFY(fixture.server().add_rule(testsupport::rule(QStringLiteral("/api/login"))
                                              .form(QStringLiteral("Password"), QStringLiteral("wrong"))
                                              .error_code(1, QStringLiteral("Forced refusal"))));
        const QString address = listening ? fixture.address() : dbtest::silent_address();
        QString failure;
        QCOMPARE(db::servers::test_connection(address, QStringLiteral("op"), password, failure, 5000), connected);
        QCOMPARE(failure, error);
        QVERIFY(db::servers::instance()->list().isEmpty());
    }

    // for_each works on a copy, outside the lock: its function may change the list.
    void for_each_calls_out_of_the_lock()
    {
        dbtest::server_over_fixture first, second;
        QVERIFY2(first.start({}), qPrintable(first.error_text()));
        QVERIFY2(second.start({}), qPrintable(second.error_text()));
        settings_place place(op_account(first.address()));
        utils::manual_clock clock;
        db::servers registry(place.manager.get(), &clock);
        QString ident;
        QVERIFY(add_op(registry, QString(), first.address()));
        QVERIFY(add_op(registry, QString(), second.address(), &ident));

        QStringList visited;
        registry.for_each([&](db::server* s) {
            visited << s->ident();
            registry.remove(ident);
            return true;
        });
        QCOMPARE(visited, (QStringList{QString(), ident}));
        QCOMPARE(registry.idents(), QStringList{QString()});

        visited.clear();
        QVERIFY(add_op(registry, QString(), second.address(), &ident));
        registry.for_each([&](db::server* s) {
            visited << s->ident();
            return false;
        });
        QCOMPARE(visited, QStringList{QString()});
        registry.for_each({});
    }
};

VELUNAR_TEST(registry_test)
#include "test_registry.moc"
