// Older user settings files: backup, upgrade to the current format, refusal and
// failure; the one-time import of the legacy settings store.
#include "manager_fixture.h"

#include "core/logs/journal.h"
#include "common/directory.h"
#include "common/view.h"
#include "settings/legacy_import.h"
#include "settings/settings_file.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QSettings>
#include <QtTest/QtTest>

using namespace manager_test;
using node = sidenav_tags::node_tag;

namespace {

QJsonObject parse(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).object();
}

QJsonObject login(const char* name, const char* server)
{
    return {{"login", name}, {"password", "p"}, {"server", server}};
}

// Answers and remembers what loading asked.
struct answers {
    bool upgrade = true;
    bool clear_legacy = false;
    bool go_on_after_failure = false;
    QList<QPair<unsigned, unsigned>> asked;
    QStringList failed_backups;
    QList<unsigned> failed_upgrades;

    settings::load_callbacks callbacks()
    {
        settings::load_callbacks c;
        c.confirm_upgrade = [this](unsigned from, unsigned to) {
            asked << qMakePair(from, to);
            return std::make_tuple(upgrade, clear_legacy);
        };
        c.backup_failed = [this](const QString& path) { failed_backups << path; };
        c.upgrade_failed = [this](unsigned from) {
            failed_upgrades << from;
            return go_on_after_failure;
        };
        return c;
    }
};

std::unique_ptr<QSettings> settings_store()
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Велунар"),
                                       QStringLiteral("Велунар"));
}

std::unique_ptr<QSettings> views_store()
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QCoreApplication::applicationName(), QString());
}

common::view view_of(const sidenav_tags::record& record)
{
    return record.data.value<common::view>();
}

} // namespace

class manager_upgrade_test : public QObject
{
    Q_OBJECT

private:
    // A user file of the given version holding the elements, signed in as the first.
    static QByteArray old_user_file(int version, const QJsonArray& elements)
    {
        const QJsonObject current = elements.first().toObject().value("account").toObject();
        return QJsonDocument(QJsonObject{{"accounts", elements}, {"current", current}, {"identity", "{old}"},
                                         {"version", version}})
            .toJson();
    }

    static void put_user_file(const folders& f, const QByteArray& bytes)
    {
        QDir().mkpath(f.config_dir());
        QVERIFY(write_bytes(f.user_file(), bytes));
        QVERIFY(write_object(f.app_file(), settings::app_settings().write()));
    }

private slots:
    void version_2_file_is_backed_up_and_upgraded()
    {
        folders f;
        const QByteArray original = old_user_file(
            2, {QJsonObject{{"account", login("ann", "s1")},
                            {"name", "Ann's"},
                            {"users", QJsonArray{login("ANN", "S1"), login("ben", "s1")}}}});
        put_user_file(f, original);

        answers a;
        auto m = f.make();
        QVERIFY(m->load(a.callbacks()));
        QCOMPARE(a.asked, (QList<QPair<unsigned, unsigned>>{{2u, 3u}}));

        const QString backup = f.user_file() + ".2";
        QCOMPARE(read_bytes(backup), original);
        QCOMPARE(QFileInfo(backup).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                 QFileDevice::Permissions());
        const QJsonObject upgraded = read_object(f.user_file());
        QCOMPARE(upgraded.value("version").toInt(), 3);
        const QJsonArray elements = upgraded.value("accounts").toArray();
        QCOMPARE(elements.size(), 2);
        for (const QJsonValue& e : elements)
            QVERIFY(!e.toObject().contains("users"));
        QCOMPARE(elements.at(0).toObject().value("name").toString(), QString("Ann's"));
        settings::user_settings ben;
        ben.account.read(login("ben", "s1"));
        QCOMPARE(elements.at(1).toObject(), ben.write());

        QCOMPARE(m->current_account().login, QString("ann"));
        QCOMPARE(m->user_settings().name, QString("Ann's"));
        QCOMPARE(m->instance_id(), QString("{old}"));
    }

    void version_1_file_keeps_its_accounts()
    {
        folders f;
        const QJsonArray elements{QJsonObject{{"account", login("ann", "s1")}, {"name", "A"}, {"users", QJsonArray()}},
                                  QJsonObject{{"account", login("ben", "s2")}, {"users", QJsonArray()}}};
        const QByteArray original = old_user_file(1, elements);
        put_user_file(f, original);
        answers a;
        QVERIFY(f.make()->load(a.callbacks()));
        QCOMPARE(read_bytes(f.user_file() + ".1"), original);
        QCOMPARE(read_object(f.user_file()).value("version").toInt(), 3);
        QCOMPARE(read_object(f.user_file()).value("accounts").toArray(),
                 (QJsonArray{QJsonObject{{"account", login("ann", "s1")}, {"name", "A"}},
                             QJsonObject{{"account", login("ben", "s2")}}}));
    }

    // The file stays at version 2 beside its backup; the next start cannot make a
    // backup and stops there.
    void failed_upgrade_keeps_the_file_and_blocks_the_next_start()
    {
        folders f;
        const QByteArray original = old_user_file(2, {QJsonObject{{"account", login("ann", "s1")}}});
        put_user_file(f, original);

        answers a;
        const qint64 since = testsupport::last_journal_id();
        QVERIFY(!f.make()->load(a.callbacks()));
        QCOMPARE(a.failed_upgrades, QList<unsigned>{2u});
        QCOMPARE(read_bytes(f.user_file()), original);
        QCOMPARE(read_bytes(f.user_file() + ".2"), original);
        const QList<logs::record> said = core_records(since, "upgrade_user_config_data_from");
        QCOMPARE(said.size(), 1);
        QCOMPARE(said.first().lines, QStringList{"Account record does not have \"users\" field or not an array"});

        answers next;
        QVERIFY(!f.make()->load(next.callbacks()));
        QCOMPARE(next.failed_backups, QStringList{f.user_file() + ".2"});
        QVERIFY(next.failed_upgrades.isEmpty());
        QCOMPARE(read_bytes(f.user_file()), original);
        QCOMPARE(read_bytes(f.user_file() + ".2"), original);

        // Going on in spite of a failure: the file as it is. Without a callback: stop.
        QVERIFY(QFile::remove(f.user_file() + ".2"));
        answers go_on;
        go_on.go_on_after_failure = true;
        auto m = f.make();
        QVERIFY(m->load(go_on.callbacks()));
        QCOMPARE(m->current_account().login, QString("ann"));
        QVERIFY(QFile::remove(f.user_file() + ".2"));
        settings::load_callbacks no_failure_callback = go_on.callbacks();
        no_failure_callback.upgrade_failed = nullptr;
        QVERIFY(!f.make()->load(no_failure_callback));
    }

    void refused_upgrade_leaves_the_file_unchanged()
    {
        folders f;
        const QByteArray original = old_user_file(2, {QJsonObject{{"account", login("ann", "s1")}, {"users", QJsonArray()}}});
        put_user_file(f, original);
        answers a;
        a.upgrade = false;
        QVERIFY(!f.make()->load(a.callbacks()));
        QVERIFY(!f.make()->load(settings::load_callbacks()));
        QCOMPARE(read_bytes(f.user_file()), original);
        QVERIFY(f.config_files("velunar.user.json.").isEmpty());
    }

    void upgrade_steps_data()
    {
        QTest::addColumn<unsigned>("version");
        QTest::addColumn<QByteArray>("object");
        QTest::addColumn<QString>("warning");
        QTest::newRow("version 0") << 0u << QByteArray("{}") << "Unsupported version: 0";
        QTest::newRow("version 3") << 3u << QByteArray("{}") << "Unsupported version: 3";
        QTest::newRow("no accounts") << 2u << QByteArray(R"({"accounts": {}})") << "Missing accounts array";
        QTest::newRow("element") << 2u << QByteArray(R"({"accounts": [1]})") << "Account array element is not an object";
        QTest::newRow("account") << 2u << QByteArray(R"({"accounts": [{"account": [], "users": []}]})")
                                 << "Account record does not have \"account\" field or not an object";
        QTest::newRow("account fields")
            << 2u << QByteArray(R"({"accounts": [{"account": {"login": "a", "server": "s"}, "users": []}]})")
            << "Account record's \"account\" field missing required parameters (\"login\", \"password\" or \"server\"";
        QTest::newRow("users")
            << 2u << QByteArray(R"({"accounts": [{"account": {"login": "a", "password": "", "server": "s"}, "users": {}}]})")
            << "Account record does not have \"users\" field or not an array";
        QTest::newRow("user element")
            << 2u
            << QByteArray(R"({"accounts": [{"account": {"login": "a", "password": "", "server": "s"}, "users": ["b"]}]})")
            << "Account record users array element is not an object";
        QTest::newRow("user fields")
            << 2u
            << QByteArray(
                   R"({"accounts": [{"account": {"login": "a", "password": "", "server": "s"}, "users": [{"login": "b", "password": ""}]}]})")
            << "Account record's \"user\" field missing required parameters (\"login\", \"password\" or \"server\"";
    }

    void upgrade_steps()
    {
        QFETCH(unsigned, version);
        QFETCH(QByteArray, object);
        QFETCH(QString, warning);
        folders f;
        auto m = f.make();
        QJsonObject o = parse(object);
        const QJsonObject before = o;
        const qint64 since = testsupport::last_journal_id();
        QVERIFY(!m->upgrade_user_config_data_from(version, o));
        QCOMPARE(o, before);
        const QList<logs::record> said = core_records(since, "upgrade_user_config_data_from");
        QCOMPARE(said.size(), 1);
        QCOMPARE(said.first().level, logs::message_level::warning);
        QCOMPARE(said.first().lines, QStringList{warning});
    }

    // Users become accounts of their own, each once; one that is an account already
    // (letter case aside) is not added again.
    void version_2_users_become_accounts()
    {
        folders f;
        auto m = f.make();
        QJsonObject o{{"accounts", QJsonArray{QJsonObject{{"account", login("ann", "s1")},
                                                          {"users", QJsonArray{login("ben", "s1"), login("Cat", "S2")}}},
                                              QJsonObject{{"account", login("cat", "s2")},
                                                          {"users", QJsonArray{login("BEN", "s1"), login("Ann", "S1")}}}}},
                      {"version", 2}};
        QVERIFY(m->upgrade_user_config_data_from(1, o));
        QVERIFY(m->upgrade_user_config_data_from(2, o));
        const QJsonArray elements = o.value("accounts").toArray();
        QCOMPARE(elements.size(), 3);
        QCOMPARE(elements.at(0).toObject(), (QJsonObject{{"account", login("ann", "s1")}}));
        QCOMPARE(elements.at(1).toObject(), (QJsonObject{{"account", login("cat", "s2")}}));
        QCOMPARE(elements.at(2).toObject().value("account").toObject(), login("ben", "s1"));
    }

    void backup_is_never_overwritten()
    {
        folders f;
        put_user_file(f, old_user_file(2, {QJsonObject{{"account", login("ann", "s1")}, {"users", QJsonArray()}}}));
        QVERIFY(write_bytes(f.user_file() + ".2", "earlier backup"));
        auto m = f.make();
        QVERIFY(!m->backup_user_file());
        QCOMPARE(read_bytes(f.user_file() + ".2"), QByteArray("earlier backup"));

        // No backup of a version 0 file, a file without version, or a missing one.
        QVERIFY(write_bytes(f.user_file(), R"({"version": 0})"));
        QVERIFY(!m->backup_user_file());
        QVERIFY(write_bytes(f.user_file(), R"({"accounts": []})"));
        QVERIFY(!m->backup_user_file());
        QVERIFY(QFile::remove(f.user_file()));
        QVERIFY(!m->backup_user_file());
        QCOMPARE(settings::numbered_file_name("/x/velunar.user.json", 2), QString("/x/velunar.user.json.2"));
    }

    void legacy_import_with_consent()
    {
        folders f;
        const QByteArray scrambled("\x01\xe9z7", 4);
        {
            auto s = settings_store();
            s->setValue("FrameIndexFreq", 4);
            s->setValue("IsLocalRegistrator", true);
            s->setValue("IsLoginServerHidden", "true");
            s->setValue("applogo", "/opt/logo.png");
            s->setValue("login", "ann");
            s->setValue("password", QString::fromLatin1(scrambled));
            s->setValue("server", "https://s1");
            auto v = views_store();
            v->setValue("views/1/Name", "Hall");
            v->setValue("views/1/Type", 0);
            v->setValue("views/1/1/Name", "Door");
            v->setValue("views/1/1/Type", 1);
            v->setValue("views/1/1/Count", 9);
            v->setValue("views/1/1/Cameras", R"([{"GUID": "{g1}", "ID": 5}, {"GUID": "", "ID": 6}])");
            v->setValue("views/2/1/Name", "Plant");
            v->setValue("views/2/1/Type", 2);
            v->setValue("views/2/1/Bounds", "1,2,3,4");
            v->setValue("views_private/1/Name", "Mine");
            v->setValue("views_private/1/Type", 1);
            v->setValue("views_private/1/Count", 4);
        }
        answers a;
        a.clear_legacy = true;
        auto m = f.make();
        QVERIFY(m->needs_legacy_import());
        QVERIFY(m->load(a.callbacks()));
        QCOMPARE(a.asked, (QList<QPair<unsigned, unsigned>>{{0u, 3u}}));

        const settings::app_settings app = m->app_settings();
        QCOMPARE(app.frame_index_freq, 4);
        QVERIFY(app.local_registrator);
        QVERIFY(app.login_server_hidden);
        QVERIFY(!app.login_password_reset_hidden);
        QCOMPARE(app.app_logo, QString("/opt/logo.png"));
        QCOMPARE(read_object(f.app_file()).value("frame_index_freq").toInt(), 4);
        QCOMPARE(m->current_account().login, QString("ann"));
        QCOMPARE(m->current_account().server, QString("https://s1"));
        QCOMPARE(m->current_account().password_data(), scrambled);

        const sidenav_tags::record_list pub = m->view_records(1);
        QCOMPARE(pub.size(), 2);
        QCOMPARE(pub[0].name, QString("Hall"));
        QCOMPARE(pub[0].tag.type, node::common_views_dir);
        QCOMPARE(pub[0].children.size(), 1);
        const common::view door = view_of(pub[0].children[0]);
        QCOMPARE(door.name, QString("Door"));
        QCOMPARE(door.count, quint64(9));
        QCOMPARE(door.cameras(true), (common::camera::ident_list{{"{g1}", 5}, {"", 6}}));
        QCOMPARE(pub[1].name, QString("Plant"));
        QCOMPARE(view_of(pub[1]).bounds, QString("1,2,3,4"));
        QCOMPARE(view_of(pub[1]).view_type, 2);
        const sidenav_tags::record_list priv = m->view_records(2);
        QCOMPARE(priv.size(), 1);
        QCOMPARE(priv[0].tag.type, node::private_views_element);
        QCOMPARE(view_of(priv[0]).count, quint64(4));

        // Stored in the account's element, and the stores are empty on disk.
        QCOMPARE(read_object(f.user_file()).value("accounts").toArray().size(), 1);
        QVERIFY(settings_store()->allKeys().isEmpty());
        QVERIFY(views_store()->allKeys().isEmpty());

        // Once only: both files exist now.
        answers later;
        auto again = f.make();
        QVERIFY(!again->needs_legacy_import());
        QVERIFY(again->load(later.callbacks()));
        QVERIFY(later.asked.isEmpty());
        QCOMPARE(again->view_records(1).size(), 2);
    }

    void legacy_import_keeps_the_application_file_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("app_name");
        QTest::newRow("current")
            << QByteArray(R"({"version": 3, "app_name": "Own", "app_logo": "/own.png", "app_server": "video.example"})")
            << "Own";
        QTest::newRow("without version") << QByteArray(R"({"app_name": "Own", "app_logo": "/own.png"})") << "";
    }

    // An application file that is there already (the installer's) is neither replaced
    // by the imported settings nor mixed with them; the account is still imported.
    void legacy_import_keeps_the_application_file()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, app_name);
        folders f;
        QVERIFY(write_bytes(f.app_file(), bytes));
        {
            auto s = settings_store();
            s->setValue("applogo", "/legacy.png");
            s->setValue("FrameIndexFreq", 4);
            s->setValue("login", "ann");
            s->setValue("server", "https://s1");
        }
        answers a;
        auto m = f.make();
        QVERIFY(m->needs_legacy_import());
        QVERIFY(m->load(a.callbacks()));
        QCOMPARE(a.asked, (QList<QPair<unsigned, unsigned>>{{0u, 3u}}));
        QCOMPARE(m->current_account().login, QString("ann"));
        QCOMPARE(read_object(f.user_file()).value("current").toObject().value("login").toString(), QString("ann"));

        QCOMPARE(read_bytes(f.app_file()), bytes);
        QCOMPARE(m->app_settings().app_name, app_name);
        QCOMPARE(m->app_settings().app_logo, app_name.isEmpty() ? QString() : QString("/own.png"));
        QCOMPARE(m->app_settings().frame_index_freq, settings::app_settings().frame_index_freq);
        m->save_all();
        if (app_name.isEmpty())
            QCOMPARE(read_bytes(f.app_file()), bytes);
        else
            QCOMPARE(read_object(f.app_file()).value("app_logo").toString(), QString("/own.png"));
    }

    void legacy_import_answers_data()
    {
        QTest::addColumn<bool>("import");
        QTest::addColumn<bool>("clear");
        QTest::newRow("skip, keep") << false << false;
        QTest::newRow("skip, clear") << false << true;
        QTest::newRow("import, keep") << true << false;
    }

    void legacy_import_answers()
    {
        QFETCH(bool, import);
        QFETCH(bool, clear);
        folders f;
        settings_store()->setValue("login", "ann");
        answers a;
        a.upgrade = import;
        a.clear_legacy = clear;
        auto m = f.make();
        QVERIFY(m->load(a.callbacks()));
        QCOMPARE(m->current_account().login, import ? QString("ann") : QString());
        QCOMPARE(settings_store()->allKeys().isEmpty(), clear);
        // The files written by the loading end the import for later starts.
        QVERIFY(QFileInfo::exists(f.app_file()));
        QVERIFY(QFileInfo::exists(f.user_file()));
        QVERIFY(!f.make()->needs_legacy_import());
    }

    void legacy_import_needs()
    {
        folders f;
        QVERIFY(!f.make()->needs_legacy_import());
        views_store()->setValue("views/1/Name", "Hall");
        QVERIFY(f.make()->needs_legacy_import());

        // Without a callback loading stops.
        const qint64 since = testsupport::last_journal_id();
        QVERIFY(!f.make()->load(settings::load_callbacks()));
        QCOMPARE(core_records(since, "init_v1_upgrade_step").size(), 1);
        QCOMPARE(core_records(since, "init_v1_upgrade_step").first().lines, QStringList{"No callback for v1 upgrade"});

        // An installed program's folder never gets the application file: the user file
        // alone ends the import.
        QDir().mkpath(f.config_dir());
        QVERIFY(write_object(f.user_file(), user_file_of({})));
        QVERIFY(f.make()->needs_legacy_import());
        QVERIFY(!f.make(false)->needs_legacy_import());
    }

    void legacy_view_groups()
    {
        folders f;
        auto v = views_store();
        v->setValue("g/1/Type", 0);
        v->setValue("g/1/1/Name", "Grid 64");
        v->setValue("g/1/1/Type", 1);
        v->setValue("g/1/1/Count", 64);
        v->setValue("g/1/2/Name", "Grid 0");
        v->setValue("g/1/2/Type", 1);
        v->setValue("g/1/2/Cameras", "not JSON");
        v->setValue("g/2/Name", "Odd");
        v->setValue("g/2/Type", 7);
        v->setValue("g/3/Name", "Folder");
        QString deep = "g/4";
        for (int level = 0; level < 40; ++level) {
            v->setValue(deep + "/Name", QString("Level %1").arg(level));
            deep += "/x";
        }

        sidenav_tags::record_list records;
        settings::read_legacy_view_group(*v, "g", records, true);
        QCOMPARE(records.size(), 5);
        QCOMPARE(records[0].name, QString("Grid 64"));
        QCOMPARE(records[0].tag.type, node::private_views_element);
        QCOMPARE(view_of(records[0]).id, static_cast<int>(records[0].tag.id));
        QCOMPARE(view_of(records[0]).view_type, 1);
        QCOMPARE(records[1].name, QString("Grid 0"));
        QVERIFY(view_of(records[1]).cells.isEmpty());
        QVERIFY(records[1].icon.isNull());
        QCOMPARE(records[2].name, QString("Odd"));
        QCOMPARE(records[2].tag.type, node::private_views_dir);
        QVERIFY(records[2].data.isNull());
        QVERIFY(records[2].children.isEmpty());
        QCOMPARE(records[3].tag.type, node::private_views_dir);
        QCOMPARE(view_of(records[3]).name, QString("Folder"));
        QCOMPARE(view_of(records[3]).view_type, 0);
        QCOMPARE(view_of(records[3]).id, static_cast<int>(records[3].tag.id));

        // Nesting is bounded.
        int depth = 0;
        for (const sidenav_tags::record* r = &records[4]; !r->children.isEmpty(); r = &r->children.first())
            ++depth;
        QVERIFY(depth < 40);

        QCOMPARE(settings::legacy_grid_icon_name(9), QString(":svg/cam_view/grid3.svg"));
        QCOMPARE(settings::legacy_grid_icon_name(10), QString(":svg/cam_view/grid3.svg"));
        QCOMPARE(settings::legacy_grid_icon_name(64), QString(":svg/cam_view/grid6.svg"));
        QCOMPARE(settings::legacy_grid_icon_name(0), QString(":svg/cam_view/grid0.svg"));
    }
};

VELUNAR_TEST(manager_upgrade_test)
#include "test_manager_upgrade.moc"
