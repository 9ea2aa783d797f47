// The size of the settings files: what is written can always be read back, and views
// with huge grids cannot make the user file (or the memory) grow past that.
#include "manager_fixture.h"

#include "core/logs/journal.h"
#include "settings/settings_file.h"
#include "settings/user_settings.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtTest/QtTest>

using namespace manager_test;

namespace {

settings::account limits_alice()
{
    return {QStringLiteral("a.example"), QStringLiteral("alice"), QStringLiteral("pw1")};
}

settings::account named(const QString& login)
{
    return {QStringLiteral("a.example"), login, QStringLiteral("pw")};
}

// New-form views of the largest grid without a single listed cell: each fills to
// 10 000 empty cells when read.
QJsonArray views_of_the_largest_grid(int n)
{
    QJsonArray views;
    for (int i = 1; i <= n; ++i) {
        views.append(QJsonObject{{"type", "view"},
                                 {"version", 2},
                                 {"id", i},
                                 {"name", QStringLiteral("huge %1").arg(i)},
                                 {"grid", QJsonObject{{"width", 100}, {"height", 100}}},
                                 {"cells", QJsonArray()}});
    }
    return views;
}

// Views that fill when read: the account's element as the client writes it holds every
// cell (about 340 bytes each).
QList<common::element_ptr> read_views(const QJsonArray& array)
{
    QList<common::element_ptr> views;
    settings::user_settings::views_::load_views(array, views);
    return views;
}

} // namespace

class manager_limits_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { logs::journal::instance()->set_stdout_enabled(false); }

    // A write that could not be read back is refused with an error record: the file
    // keeps what it held, and the next start still finds the account.
    void write_past_the_read_limit_is_refused()
    {
        folders f;
        auto m = f.loaded();
        m->set_current_account(limits_alice());
        const QByteArray before = read_bytes(f.user_file());

        settings::user_settings big = m->user_settings();
        big.name = QString(static_cast<int>(settings::max_settings_file_size), QLatin1Char('x'));
        const qint64 since = testsupport::last_journal_id();
        m->set_user_settings(limits_alice(), big);
        big = settings::user_settings();

        const QList<logs::record> said = core_records(since, "write_user_file");
        QCOMPARE(said.size(), 1);
        QCOMPARE(said.first().level, logs::message_level::error);
        QVERIFY(said.first().lines.join('\n').contains(f.user_file()));
        QCOMPARE(read_bytes(f.user_file()), before);
        QVERIFY(f.config_files("velunar.user.json.").isEmpty());

        m = f.loaded();
        QCOMPARE(m->current_account(), limits_alice());
    }

    // A disk that fills up during the write (here a file-size limit) leaves the old
    // file whole: the last flush fails before the file would take its place.
    void a_short_write_keeps_the_old_file()
    {
        testsupport::temp_dir dir;
        const QString path = dir.file(QStringLiteral("velunar.user.json"));
        QString error;
        QVERIFY2(settings::write_settings_file(path, QByteArray("{\"version\": 3}"), error), qPrintable(error));
        const QByteArray before = read_bytes(path);
        {
            testsupport::file_size_limit limit(8);
            QVERIFY(!settings::write_settings_file(path, QByteArray(4096, ' ') + "{}", error));
        }
        QVERIFY(!error.isEmpty());
        QCOMPARE(read_bytes(path), before);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"velunar.user.json"});
    }

    void huge_views_data()
    {
        QTest::addColumn<int>("views");
        QTest::newRow("25") << 25; // about 86 MB written when every view holds its cells
        QTest::newRow("800") << 800; // more than a save could build in memory
    }

    // Saved views of the largest grid hold, in all, no more cells than a user file can
    // take: every save writes a file that the next start reads, with its identity, its
    // account and all of its views.
    void huge_views()
    {
        QFETCH(int, views);
        folders f;
        QJsonObject element = account_element(limits_alice());
        element["views"] = QJsonObject{{"priv", views_of_the_largest_grid(views)}, {"pub", QJsonArray()}};
        QJsonObject file = user_file_of({limits_alice()}, "{kept}");
        file["accounts"] = QJsonArray{element};
        QDir().mkpath(f.config_dir());
        QVERIFY(write_object(f.user_file(), file));

        auto m = f.loaded();
        QCOMPARE(m->view_records(2).size(), views);
        m->save_all();
        QVERIFY(QFileInfo(f.user_file()).size() <= settings::max_settings_file_size);

        for (int start = 0; start < 2; ++start) {
            m = f.loaded();
            QCOMPARE(m->instance_id(), QString("{kept}"));
            QCOMPARE(m->current_account(), limits_alice());
            const sidenav_tags::record_list records = m->view_records(2);
            QCOMPARE(records.size(), views);
            QCOMPARE(records.last().name, QStringLiteral("huge %1").arg(views));
            m->save_all();
        }
        QVERIFY(f.config_files("velunar.user.json.bad-").isEmpty());
    }

    // Four accounts whose views each take all that one record may hold would make a
    // user file too large to read. The change that would pass the bound of the whole
    // file is refused with the reason, for the current account and for another one;
    // the changes after it are still saved, and the file reads back.
    void views_are_bounded_across_the_whole_file()
    {
        folders f;
        QDir().mkpath(f.config_dir());
        QVERIFY(write_object(f.user_file(), user_file_of({limits_alice(), named("bob"), named("carol"), named("dave")})));
        auto m = f.loaded();
        // Each of the three writes its views in full while it is the current account.
        for (const QString& login : {"bob", "carol", "dave"}) {
            m->set_current_account(named(login));
            settings::user_settings next = m->user_settings().deep_copy();
            next.views.priv = read_views(views_of_the_largest_grid(5));
            QVERIFY(m->set_user_settings(named(login), next));
        }
        m->set_current_account(limits_alice());
        QVERIFY(QFileInfo(f.user_file()).size() > 3 * 10000 * 5 * 300);

        settings::user_settings grown = m->user_settings().deep_copy();
        grown.views.priv = read_views(views_of_the_largest_grid(5));
        qint64 since = testsupport::last_journal_id();
        QVERIFY(!m->set_user_settings(limits_alice(), grown));
        QList<logs::record> said = core_records(since, "set_user_settings");
        QCOMPARE(said.size(), 1);
        QCOMPARE(said.first().level, logs::message_level::error);
        QVERIFY(said.first().lines.join('\n').contains(QStringLiteral("150000")));
        QCOMPARE(m->user_settings().view_cells(), quint64(0));

        // Another account's change is bounded by the same file.
        settings::user_settings bob_grown;
        bob_grown.account = named("bob");
        bob_grown.views.priv = read_views(views_of_the_largest_grid(6));
        QVERIFY(!m->set_user_settings(named("bob"), bob_grown));

        // A later change of the current account is saved.
        settings::user_settings renamed = m->user_settings();
        renamed.name = QStringLiteral("renamed");
        since = testsupport::last_journal_id();
        QVERIFY(m->set_user_settings(limits_alice(), renamed));
        QVERIFY(core_records(since, "write_user_file").isEmpty());
        QVERIFY(QFileInfo(f.user_file()).size() <= settings::max_settings_file_size);

        m = f.loaded();
        QCOMPARE(m->current_account(), limits_alice());
        QCOMPARE(m->user_settings().name, QStringLiteral("renamed"));
        m->set_current_account(named("dave"));
        QCOMPARE(m->view_records(2).size(), 5);
    }
};

VELUNAR_TEST(manager_limits_test)
#include "test_manager_limits.moc"
