// Loading and writing the three settings files: places, defaults, unusable and newer
// files, permissions, write failures.
#include "manager_fixture.h"

#include "core/logs/journal.h"
#include "core/utils/scrambling.h"
#include "settings/exceptions.h"
#include "settings/password_key.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtTest/QtTest>

#include <atomic>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace manager_test;

namespace {

const QFileDevice::Permissions owner_rw = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The permission bits of the user, group and others (Qt repeats the owner's as the user's).
QFileDevice::Permissions permission_bits(const QString& path)
{
    return QFileInfo(path).permissions()
           & (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
              | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther
              | QFileDevice::ExeOther);
}

// Accounts scramble their passwords with the key in force, so they are made when used.
settings::account alice()
{
    return {QStringLiteral("a.example"), QStringLiteral("alice"), QStringLiteral("pw1")};
}

settings::account bob()
{
    return {QStringLiteral("b.example"), QStringLiteral("bob"), QStringLiteral("pw2")};
}

// Runs the work on a thread of its own and tells whether it ended within a generous
// wait. A read stuck on one of the named pipes is then freed by opening the pipes for
// writing, so that a regression fails the test instead of hanging it.
bool ends_in_time(const std::function<void()>& work, const QStringList& pipes)
{
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    const bool in_time = QTest::qWaitFor([&] { return done.load(); }, 20000);
    while (!done) {
        for (const QString& pipe : pipes) {
            const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
        QTest::qWait(50);
    }
    worker.join();
    return in_time;
}

bool make_pipe(const QString& path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

// The entries of the folder whose names start with prefix, files or not.
QStringList entries(const QString& dir, const QString& prefix)
{
    return QDir(dir).entryList({prefix + QLatin1Char('*')}, QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

class manager_files_test : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { settings::set_account_password_key(QByteArray()); }

    void first_load_writes_defaults_and_no_debug_file()
    {
        folders f;
        auto m = f.loaded();

        QCOMPARE(read_object(f.app_file()), settings::app_settings().write());
        QCOMPARE(read_object(f.app_file()).value("version").toInt(), 3);
        const QJsonObject expected{{"accounts", QJsonArray()},
                                   {"current", QJsonObject{{"login", ""}, {"password", ""}, {"server", ""}}},
                                   {"identity", ""},
                                   {"version", 3}};
        QCOMPARE(read_object(f.user_file()), expected);
        QCOMPARE(permission_bits(f.app_file()), owner_rw);
        QCOMPARE(permission_bits(f.user_file()), owner_rw);
        // A file that others could read is written back for its owner only.
        QVERIFY(QFile::setPermissions(f.user_file(), owner_rw | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        m->set_selected_view({sidenav_tags::node_tag::common_views_element, 2});
        QCOMPARE(permission_bits(f.user_file()), owner_rw);

        QVERIFY(m->debug_file_path().isEmpty());
        m->save_all();
        QVERIFY(!QFileInfo::exists(f.debug_file()));
        QVERIFY(!QFileInfo::exists(QDir(f.config_dir()).filePath("velunar.debug.json")));
    }

    void application_file_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("app_name");
        QTest::newRow("version 3") << QByteArray(R"({"version": 3, "app_name": "Own"})") << "Own";
        QTest::newRow("older version") << QByteArray(R"({"version": 2, "app_name": "Own"})") << "Own";
        QTest::newRow("no version") << QByteArray(R"({"app_name": "Own"})") << "";
        QTest::newRow("version 4") << QByteArray(R"({"version": 4, "app_name": "Own"})") << "";
        QTest::newRow("negative version") << QByteArray(R"({"version": -1, "app_name": "Own"})") << "";
        QTest::newRow("not JSON") << QByteArray("{\"version\": 3, \"app_") << "";
        QTest::newRow("array") << QByteArray("[3]") << "";
    }

    // The application file is only read while loading: its keys are taken when it has a
    // known "version", defaults stay otherwise, and it keeps its bytes.
    void application_file()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, app_name);
        folders f;
        QVERIFY(write_bytes(f.app_file(), bytes));
        auto m = f.loaded();
        QCOMPARE(m->app_settings().app_name, app_name);
        QCOMPARE(read_bytes(f.app_file()), bytes);
    }

    void application_file_not_read_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray keys =
            R"("app_name": "Own", "app_server": "video.example", "updates": {"url": "https://u.example"})";
        QTest::newRow("no version") << "{" + keys + "}";
        QTest::newRow("text version") << R"({"version": "3", )" + keys + "}";
        QTest::newRow("fractional version") << R"({"version": 2.5, )" + keys + "}";
        QTest::newRow("not JSON") << QByteArray("{\"version\": 3, \"app_name\": \"Own");
        QTest::newRow("array") << QByteArray(R"([{"app_name": "Own"}])");
        QTest::newRow("empty") << QByteArray();
    }

    // An application file that loading did not take keeps its bytes and its name:
    // the identity made at the first start and every later save leave it alone.
    void application_file_not_read()
    {
        QFETCH(QByteArray, bytes);
        folders f;
        QVERIFY(write_bytes(f.app_file(), bytes));
        auto m = f.loaded();
        QCOMPARE(m->app_settings(), settings::app_settings());

        QVERIFY(m->set_instance_id("{first}"));
        m->save_all();
        QVERIFY(!m->write_app_file());
        QCOMPARE(read_bytes(f.app_file()), bytes);
        QVERIFY(QDir(f.app_dir()).entryList({"velunar.app.json.*"}, QDir::AllEntries | QDir::System).isEmpty());
        QCOMPARE(read_object(f.user_file()).value("identity").toString(), QString("{first}"));

        // Once someone has made it a good file, the next start takes it and may write it.
        const QJsonObject good{{"version", 3}, {"app_name", "Mended"}};
        QVERIFY(write_object(f.app_file(), good));
        m = f.loaded();
        QCOMPARE(m->app_settings().app_name, QString("Mended"));
        QVERIFY(m->write_app_file());
        QCOMPARE(read_object(f.app_file()).value("app_name").toString(), QString("Mended"));
    }

    // A newer application file: defaults in memory, the other files still read, and
    // nothing ever writes it.
    void newer_application_file_is_never_written()
    {
        folders f;
        const QByteArray bytes = R"({"version": 4, "app_name": "Later", "settings": {"password_key": "Zz9Yy8Xx"}})";
        QVERIFY(write_bytes(f.app_file(), bytes));
        settings::debug_settings debug;
        debug.extended_debug = true;
        QVERIFY(write_object(f.debug_file(), debug.write()));
        QDir().mkpath(f.config_dir());
        QVERIFY(write_object(f.user_file(), user_file_of({alice()}, "{id-1}")));

        const qint64 since = testsupport::last_journal_id();
        auto m = f.loaded();
        QCOMPARE(m->app_settings(), settings::app_settings());
        QCOMPARE(settings::account_password_key(), settings::app_settings().settings.password_key.toLatin1());
        QVERIFY(m->extended_debug());
        QCOMPARE(m->current_account(), alice());
        QCOMPARE(m->instance_id(), QString("{id-1}"));
        QCOMPARE(core_records(since, "read_app_file").size(), 1);

        m->set_instance_id("{id-2}");
        m->save_all();
        QCOMPARE(read_bytes(f.app_file()), bytes);
        QCOMPARE(read_object(f.user_file()).value("identity").toString(), QString("{id-2}"));
    }

    // An identity that the user file cannot take is not kept, and then nothing is
    // written: here a newer client has rewritten the user file since loading.
    void instance_id_needs_the_user_file()
    {
        folders f;
        auto m = f.loaded();
        m->create_debug_configuration(true);
        const QByteArray app_bytes = read_bytes(f.app_file());
        const QByteArray debug_bytes = read_bytes(f.debug_file());
        const QByteArray newer = R"({"version": 4, "identity": "{later}"})";
        QVERIFY(write_bytes(f.user_file(), newer));
        // A rewrite would make them owner-only again.
        const QFileDevice::Permissions marked = owner_rw | QFileDevice::ReadGroup;
        QVERIFY(QFile::setPermissions(f.app_file(), marked));
        QVERIFY(QFile::setPermissions(f.debug_file(), marked));

        QVERIFY(!m->set_instance_id("{mine}"));
        QVERIFY(m->instance_id().isEmpty());
        QCOMPARE(read_bytes(f.user_file()), newer);
        QCOMPARE(read_bytes(f.app_file()), app_bytes);
        QCOMPARE(read_bytes(f.debug_file()), debug_bytes);
        QCOMPARE(permission_bits(f.app_file()), marked);
        QCOMPARE(permission_bits(f.debug_file()), marked);

        QVERIFY(write_object(f.user_file(), user_file_of({alice()})));
        QVERIFY(m->set_instance_id("{mine}"));
        QCOMPARE(m->instance_id(), QString("{mine}"));
        QCOMPARE(read_object(f.user_file()).value("identity").toString(), QString("{mine}"));
        QCOMPARE(permission_bits(f.app_file()), owner_rw);
    }

    void password_key_comes_from_the_application_file()
    {
        folders f;
        QVERIFY(write_object(f.app_file(), QJsonObject{{"version", 3}, {"settings", QJsonObject{{"password_key", "K3yK3yK3"}}}}));
        auto m = f.loaded();
        QCOMPARE(settings::account_password_key(), QByteArray("K3yK3yK3"));
        QCOMPARE(settings::account("s", "l", QStringLiteral("secret")).password_data(),
                 utils::xor_bytes("secret", "K3yK3yK3"));
    }

    void application_folder_not_writable()
    {
        folders f;
        qint64 since = testsupport::last_journal_id();
        auto m = f.make(false);
        QVERIFY(m->load(settings::load_callbacks()));
        QVERIFY(!QFileInfo::exists(f.app_file()));
        const QList<logs::record> said = core_records(since, "read_app_file");
        QCOMPARE(said.size(), 1);
        QVERIFY(said.first().lines.join('\n').contains(f.app_file()));
        m->set_instance_id("{x}");
        m->create_debug_configuration(true);
        QVERIFY(!QFileInfo::exists(f.app_file()));
        QVERIFY(!QFileInfo::exists(f.debug_file()));
        QVERIFY(m->debug_file_path().isEmpty());
        QVERIFY(QFileInfo::exists(f.user_file()));

        const QByteArray bytes = R"({"version": 3, "app_name": "Installed"})";
        QVERIFY(write_bytes(f.app_file(), bytes));
        m = f.make(false);
        QVERIFY(m->load(settings::load_callbacks()));
        QCOMPARE(m->app_settings().app_name, QString("Installed"));
        m->save_all();
        QCOMPARE(read_bytes(f.app_file()), bytes);
    }

    void debug_file_places()
    {
        folders f;
        settings::debug_settings in_app;
        in_app.debug_shortcuts = true;
        settings::debug_settings in_config;
        in_config.extended_debug = true;
        const QString config_debug = QDir(f.system_config_dir()).filePath("velunar.debug.json");
        QVERIFY(write_object(config_debug, in_config.write()));

        auto m = f.loaded();
        QCOMPARE(m->debug_file_path(), config_debug);
        QVERIFY(m->extended_debug());

        QVERIFY(write_object(f.debug_file(), in_app.write()));
        m = f.loaded();
        QCOMPARE(m->debug_file_path(), f.debug_file());
        QVERIFY(m->debug_settings().debug_shortcuts);
        QVERIFY(!m->extended_debug());
    }

    void unusable_user_file_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("accounts");
        const QByteArray element = QJsonDocument(account_element(alice())).toJson(QJsonDocument::Compact);
        QTest::newRow("truncated") << QByteArray(R"({"accounts": [)") + element.left(40) << 0;
        QTest::newRow("not JSON") << QByteArray("\x00\xff\xfe binary", 10) << 0;
        QTest::newRow("empty") << QByteArray() << 0;
        QTest::newRow("array") << QByteArray("[1, 2]") << 0;
        QTest::newRow("no version") << QByteArray(R"({"accounts": [)") + element + "]}" << 1;
        QTest::newRow("text version") << QByteArray(R"({"version": "3", "accounts": [)") + element + "]}" << 1;
    }

    // The unusable file is kept aside with its bytes; a fresh file takes its place,
    // with the accounts the old one still had.
    void unusable_user_file()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, accounts);
        folders f;
        QDir().mkpath(f.config_dir());
        QVERIFY(write_bytes(f.user_file(), bytes));
        auto m = f.loaded();

        const QStringList aside = f.config_files("velunar.user.json.bad-");
        QCOMPARE(aside.size(), 1);
        QCOMPARE(read_bytes(QDir(f.config_dir()).filePath(aside.first())), bytes);
        const QJsonObject fresh = read_object(f.user_file());
        QCOMPARE(fresh.value("version").toInt(), 3);
        QCOMPARE(fresh.value("accounts").toArray().size(), accounts);
        QCOMPARE(permission_bits(f.user_file()), owner_rw);
    }

    // A user file that cannot be opened (here a folder of that name) is moved aside too.
    void user_file_that_cannot_be_opened()
    {
        folders f;
        QVERIFY(QDir().mkpath(QDir(f.user_file()).filePath("inside")));
        f.loaded();
        QCOMPARE(f.config_files("velunar.user.json.bad-").size(), 1);
        QCOMPARE(read_object(f.user_file()).value("version").toInt(), 3);
    }

    void named_pipe_in_place_of_a_file_data()
    {
        QTest::addColumn<bool>("app_pipe");
        QTest::addColumn<bool>("user_pipe");
        QTest::newRow("application file") << true << false;
        QTest::newRow("user file") << false << true;
        QTest::newRow("both") << true << true;
    }

    // A named pipe is never opened (that would wait for a writer): it is an unusable
    // file, reported as an error and moved aside, and loading goes on.
    void named_pipe_in_place_of_a_file()
    {
        QFETCH(bool, app_pipe);
        QFETCH(bool, user_pipe);
        folders f;
        QDir().mkpath(f.config_dir());
        QStringList pipes;
        if (app_pipe)
            pipes << f.app_file();
        if (user_pipe)
            pipes << f.user_file();
        for (const QString& pipe : pipes)
            QVERIFY(make_pipe(pipe));

        const qint64 since = testsupport::last_journal_id();
        auto m = f.make();
        bool loaded = false;
        QVERIFY(ends_in_time([&] { loaded = m->load(settings::load_callbacks()); }, pipes));
        QVERIFY(loaded);

        QList<logs::record> errors;
        for (const logs::record& r : testsupport::journal_records_since(since, logs::category::core)) {
            if (r.level == logs::message_level::error && r.lines.join('\n').contains("not a regular file"))
                errors << r;
        }
        QCOMPARE(errors.size(), pipes.size());
        for (const QString& pipe : pipes) {
            const QFileInfo info(pipe);
            QVERIFY(info.isFile());
            QCOMPARE(read_object(pipe).value("version").toInt(), 3);
            const QStringList aside = entries(info.path(), info.fileName() + ".bad-");
            QCOMPARE(aside.size(), 1);
            QVERIFY(!QFileInfo(QDir(info.path()).filePath(aside.first())).isFile());
        }
        QCOMPARE(m->app_settings(), settings::app_settings());

        // One that turns up while the client runs is not read either, and a write
        // moves it aside.
        QVERIFY(QFile::remove(f.user_file()));
        QVERIFY(make_pipe(f.user_file()));
        QList<settings::account> stored{alice()};
        QVERIFY(ends_in_time([&] { stored = m->stored_accounts(QString()); }, {f.user_file()}));
        QVERIFY(stored.isEmpty());
        QVERIFY(ends_in_time([&] { m->set_current_account(bob()); }, {f.user_file()}));
        QVERIFY(QFileInfo(f.user_file()).isFile());
        QCOMPARE(read_object(f.user_file()).value("current").toObject().value("login").toString(), QString("bob"));
        QCOMPARE(entries(f.config_dir(), "velunar.user.json.bad-").size(), user_pipe ? 2 : 1);
    }

    void version_0_user_file_is_defaulted_with_its_accounts()
    {
        folders f;
        QJsonObject old = user_file_of({alice(), bob()}, "{old}");
        old["version"] = 0;
        QDir().mkpath(f.config_dir());
        QVERIFY(write_object(f.user_file(), old));

        const qint64 since = testsupport::last_journal_id();
        auto m = f.loaded();
        const QList<logs::record> said = core_records(since, "init_loading_step");
        QCOMPARE(said.size(), 1);
        QCOMPARE(said.first().level, logs::message_level::warning);
        QCOMPARE(said.first().lines, QStringList{"Version 0 found, defaulting settings"});

        const QJsonObject now = read_object(f.user_file());
        QCOMPARE(now.value("version").toInt(), 3);
        QCOMPARE(now.value("accounts"), old.value("accounts"));
        QCOMPARE(now.value("current").toObject(), settings::account().write());
        QVERIFY(m->current_account().is_empty());
    }

    void version_3_user_file_gives_the_current_account_and_its_settings()
    {
        folders f;
        QJsonObject file = user_file_of({bob(), alice()}, "{me}");
        QJsonArray elements = file.value("accounts").toArray();
        QJsonObject alice_element = elements.at(1).toObject();
        alice_element["name"] = "Alice's server";
        elements[1] = alice_element;
        file["accounts"] = elements;
        file["current"] = alice().write();
        QDir().mkpath(f.config_dir());
        QVERIFY(write_object(f.user_file(), file));

        auto m = f.loaded();
        QCOMPARE(m->current_account(), alice());
        QCOMPARE(m->instance_id(), QString("{me}"));
        QCOMPARE(m->user_settings().name, QString("Alice's server"));
        QCOMPARE(read_object(f.user_file()), file);
    }

    void newer_user_file_is_left_unchanged()
    {
        folders f;
        QJsonObject file = user_file_of({alice()});
        file["version"] = 5;
        QDir().mkpath(f.config_dir());
        QVERIFY(write_object(f.user_file(), file));
        const QByteArray bytes = read_bytes(f.user_file());

        QList<QPair<unsigned, unsigned>> asked;
        settings::load_callbacks refuse;
        refuse.confirm_upgrade = [&](unsigned from, unsigned to) {
            asked << qMakePair(from, to);
            return std::make_tuple(false, false);
        };
        QVERIFY(!f.make()->load(refuse));
        QCOMPARE(asked, (QList<QPair<unsigned, unsigned>>{{5u, 3u}}));
        QCOMPARE(read_bytes(f.user_file()), bytes);

        // Told to go on, loading reports the newer file; nothing writes it afterwards.
        settings::load_callbacks go_on;
        go_on.confirm_upgrade = [](unsigned, unsigned) { return std::make_tuple(true, false); };
        auto m = f.make();
        try {
            m->load(go_on);
            QFAIL("no future_version");
        } catch (const settings::exceptions::future_version& e) {
            QCOMPARE(e.file, 1);
            QCOMPARE(e.version, 5);
        }
        m->set_current_account(alice());
        m->set_selected_view({sidenav_tags::node_tag::common_views_element, 4});
        m->save_all();
        QCOMPARE(read_bytes(f.user_file()), bytes);
        QVERIFY(f.config_files("velunar.user.json.").isEmpty());
    }

    void odd_user_file_versions_data()
    {
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<unsigned>("newer"); // asked about as this version; 0: not newer
        QTest::newRow("3.5") << QByteArray("3.5") << 4u;
        QTest::newRow("4.5") << QByteArray("4.5") << 4u;
        QTest::newRow("1e10") << QByteArray("1e10") << 2147483647u;
        QTest::newRow("2.5") << QByteArray("2.5") << 0u;
        QTest::newRow("0.5") << QByteArray("0.5") << 0u;
        QTest::newRow("-1.5") << QByteArray("-1.5") << 0u;
        QTest::newRow("-1e10") << QByteArray("-1e10") << 0u;
    }

    // A "version" that is not a whole number this program knows is never rewritten in
    // place: above 3 the file is newer, otherwise it is kept aside like a broken file.
    void odd_user_file_versions()
    {
        QFETCH(QByteArray, version);
        QFETCH(unsigned, newer);
        folders f;
        QDir().mkpath(f.config_dir());
        QJsonObject file = user_file_of({alice()}, "{kept}");
        file.remove("version");
        QByteArray bytes = QJsonDocument(file).toJson();
        bytes.insert(bytes.lastIndexOf('}'), ", \"version\": " + version + "\n");
        QVERIFY(write_bytes(f.user_file(), bytes));
        QVERIFY(QJsonDocument::fromJson(bytes).isObject());

        QList<unsigned> asked;
        settings::load_callbacks go_on;
        go_on.confirm_upgrade = [&](unsigned from, unsigned) {
            asked << from;
            return std::make_tuple(true, false);
        };
        auto m = f.make();
        bool thrown = false;
        try {
            QVERIFY(m->load(go_on));
        } catch (const settings::exceptions::future_version& e) {
            thrown = true;
            QCOMPARE(e.file, 1);
            QCOMPARE(static_cast<unsigned>(e.version), newer);
        }
        m->set_current_account(alice());
        QVERIFY(!m->set_instance_id("{other}") || newer == 0);
        m->save_all();

        if (newer != 0) {
            QVERIFY(thrown);
            QCOMPARE(asked, QList<unsigned>{newer});
            QCOMPARE(read_bytes(f.user_file()), bytes);
            QVERIFY(f.config_files("velunar.user.json.").isEmpty());
        } else {
            QVERIFY(!thrown);
            QVERIFY(asked.isEmpty());
            const QStringList aside = f.config_files("velunar.user.json.bad-");
            QCOMPARE(aside.size(), 1);
            QCOMPARE(read_bytes(QDir(f.config_dir()).filePath(aside.first())), bytes);
            const QJsonObject fresh = read_object(f.user_file());
            QCOMPARE(fresh.value("version").toInt(), 3);
            QCOMPARE(fresh.value("accounts").toArray().size(), 1);
        }
    }

    // A write that fails is reported in the journal; the settings in memory stay.
    void failed_write_is_reported()
    {
        folders f;
        auto m = f.loaded();
        QVERIFY(QDir(f.config_dir()).removeRecursively());
        const qint64 since = testsupport::last_journal_id();
        m->set_selected_view({sidenav_tags::node_tag::common_views_element, 9});
        const QList<logs::record> said = core_records(since, "write_user_file");
        QCOMPARE(said.size(), 1);
        QCOMPARE(said.first().level, logs::message_level::error);
        QVERIFY(said.first().lines.join('\n').contains(f.user_file()));
        QCOMPARE(m->selected_view().id, 9u);
    }
};

VELUNAR_TEST(manager_files_test)
#include "test_manager_files.moc"
