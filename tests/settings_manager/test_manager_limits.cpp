// The size of the settings files: what is written can always be read back, and views
// with huge grids cannot make the user file (or the memory) grow past that.
#include "manager_fixture.h"

#include "core/logs/journal.h"
#include "settings/settings_file.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtTest/QtTest>

using namespace manager_test;

namespace {

settings::account alice()
{
    return {QStringLiteral("a.example"), QStringLiteral("alice"), QStringLiteral("pw1")};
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
        m->set_current_account(alice());
        const QByteArray before = read_bytes(f.user_file());

        settings::user_settings big = m->user_settings();
        big.name = QString(static_cast<int>(settings::max_settings_file_size), QLatin1Char('x'));
        const qint64 since = testsupport::last_journal_id();
        m->set_user_settings(alice(), big);
        big = settings::user_settings();

        const QList<logs::record> said = core_records(since, "write_user_file");
        QCOMPARE(said.size(), 1);
        QCOMPARE(said.first().level, logs::message_level::error);
        QVERIFY(said.first().lines.join('\n').contains(f.user_file()));
        QCOMPARE(read_bytes(f.user_file()), before);
        QVERIFY(f.config_files("velunar.user.json.").isEmpty());

        m = f.loaded();
        QCOMPARE(m->current_account(), alice());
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
        QJsonObject element = account_element(alice());
        element["views"] = QJsonObject{{"priv", views_of_the_largest_grid(views)}, {"pub", QJsonArray()}};
        QJsonObject file = user_file_of({alice()}, "{kept}");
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
            QCOMPARE(m->current_account(), alice());
            const sidenav_tags::record_list records = m->view_records(2);
            QCOMPARE(records.size(), views);
            QCOMPARE(records.last().name, QStringLiteral("huge %1").arg(views));
            m->save_all();
        }
        QVERIFY(f.config_files("velunar.user.json.bad-").isEmpty());
    }
};

VELUNAR_TEST(manager_limits_test)
#include "test_manager_limits.moc"
