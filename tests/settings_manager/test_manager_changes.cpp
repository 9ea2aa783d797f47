// Changes through the manager: what is written, logged and announced.
#include "manager_fixture.h"

#include "core/logs/journal.h"
#include "common/directory.h"
#include "common/view.h"
#include "settings/reader.h"
#include "support/test_support.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtTest/QtTest>

using namespace manager_test;
using settings::notify;
using node = sidenav_tags::node_tag;

namespace {

// Accounts scramble their passwords with the key in force, so they are made when used.
settings::account changes_alice()
{
    return {QStringLiteral("a.example"), QStringLiteral("alice"), QStringLiteral("pw1")};
}
settings::account changes_bob()
{
    return {QStringLiteral("b.example"), QStringLiteral("bob"), QStringLiteral("pw2")};
}

QList<notify> kinds(const QSignalSpy& spy)
{
    QList<notify> result;
    for (const QList<QVariant>& arguments : spy)
        result << arguments.at(0).value<notify>();
    return result;
}

// The records of the journal that list changed settings.
QList<logs::record> change_records(qint64 since)
{
    QList<logs::record> result;
    for (const logs::record& r : testsupport::journal_records_since(since, logs::category::core)) {
        if (!r.lines.isEmpty() && r.lines.first().startsWith("Changed settings"))
            result << r;
    }
    return result;
}

QJsonObject element_for(const QString& path, const settings::account& owner)
{
    for (const QJsonValue& v : read_object(path).value("accounts").toArray()) {
        const QJsonObject a = v.toObject().value("account").toObject();
        if (a.value("login").toString() == owner.login && a.value("server").toString() == owner.server)
            return v.toObject();
    }
    return {};
}

std::shared_ptr<common::view> make_view(int id, const QString& name)
{
    auto v = std::make_shared<common::view>();
    v->id = id;
    v->name = name;
    v->view_type = 1;
    v->count = 4;
    return v;
}

std::shared_ptr<common::directory> make_folder(const QString& name, const QList<common::element_ptr>& children)
{
    auto d = std::make_shared<common::directory>();
    d->name = name;
    d->children = children;
    return d;
}

class listener : public QObject, public settings::reader
{
    Q_OBJECT

public slots:
    void settings_updated(settings::notify kind) override { received << kind; }

public:
    QList<notify> received;
};

} // namespace

class manager_changes_test : public QObject
{
    Q_OBJECT

private:
    // A loaded manager signed in as changes_alice(), with changes_bob() stored too.
    std::unique_ptr<settings::manager> signed_in(const folders& f)
    {
        QDir().mkpath(f.config_dir());
        write_object(f.user_file(), user_file_of({changes_alice(), changes_bob()}));
        return f.loaded();
    }

private slots:
    void set_user_settings_announces_each_kind_once_and_logs_the_keys()
    {
        folders f;
        auto m = signed_in(f);
        QSignalSpy spy(m.get(), &settings::manager::changed);
        const settings::user_settings before = m->user_settings();
        settings::user_settings next = before;
        next.common.stream_info = true;
        next.events.notifications.display_time = 7;
        next.sip.enable = !next.sip.enable;
        next.common.player = 0;
        next.common.use_system_title_bar = true;
        const QStringList entries = next.diff(before, QString());
        QVERIFY(entries.contains("common/player"));

        const qint64 since = testsupport::last_journal_id();
        m->set_user_settings(changes_alice(), next);
        QCOMPARE(kinds(spy), (QList<notify>{notify::sip_enable, notify::notification_display_time,
                                            notify::stream_info, notify::use_system_title_bar}));
        const QList<logs::record> logged = change_records(since);
        QCOMPARE(logged.size(), 1);
        QStringList expected{"Changed settings"};
        for (const QString& entry : entries)
            expected << "  " + entry;
        QCOMPARE(logged.first().lines, expected);
        QCOMPARE(logged.first().level, logs::message_level::debug);
        QVERIFY(logged.first().function.isEmpty());
        QCOMPARE(element_for(f.user_file(), changes_alice()).value("events").toObject().value("notifications").toObject()
                     .value("display_time").toInt(),
                 7);

        // Unchanged settings: nothing logged or announced, but the file is written.
        spy.clear();
        QVERIFY(QFile::remove(f.user_file()));
        const qint64 later = testsupport::last_journal_id();
        m->set_user_settings(changes_alice(), m->user_settings());
        QVERIFY(spy.isEmpty());
        QVERIFY(change_records(later).isEmpty());
        QCOMPARE(element_for(f.user_file(), changes_alice()).value("common").toObject().value("stream_info").toBool(), true);
    }

    // Settings for another account go into that account's element, or nowhere when it
    // has none; neither is announced, and the current settings stay.
    void set_user_settings_for_another_account()
    {
        folders f;
        auto m = signed_in(f);
        QSignalSpy spy(m.get(), &settings::manager::changed);
        settings::user_settings next;
        next.account = changes_bob();
        next.common.stream_info = true;

        qint64 since = testsupport::last_journal_id();
        m->set_user_settings(changes_bob(), next);
        QCOMPARE(element_for(f.user_file(), changes_bob()).value("common").toObject().value("stream_info").toBool(), true);
        QCOMPARE(element_for(f.user_file(), changes_alice()).value("common").toObject().value("stream_info").toBool(), false);
        QVERIFY(!m->user_settings().common.stream_info);
        QVERIFY(spy.isEmpty());
        QList<logs::record> logged = change_records(since);
        QCOMPARE(logged.size(), 1);
        QCOMPARE(logged.first().lines, (QStringList{"Changed settings of bob@b.example", "  common/stream_info"}));

        const QByteArray bytes = read_bytes(f.user_file());
        const settings::account carol("c.example", "carol", QStringLiteral("pw3"));
        since = testsupport::last_journal_id();
        m->set_user_settings(carol, next);
        QCOMPARE(read_bytes(f.user_file()), bytes);
        QVERIFY(spy.isEmpty());
        QVERIFY(change_records(since).isEmpty());
        QCOMPARE(core_records(since, "set_user_settings").size(), 1);
        QCOMPARE(core_records(since, "set_user_settings").first().level, logs::message_level::warning);
    }

    void subscribers_hear_of_changes_after_the_operation()
    {
        folders f;
        auto m = signed_in(f);
        listener l;
        m->subscribe(&l);
        settings::user_settings next = m->user_settings();
        next.common.player_buffer_size = 5;
        m->set_user_settings(changes_alice(), next);
        QVERIFY(l.received.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(l.received, QList<notify>{notify::player_buffer_size},
                                  testsupport::event_deadline_ms);
    }

    void set_current_account()
    {
        folders f;
        auto m = signed_in(f);
        settings::user_settings mine = m->user_settings();
        mine.name = "Alice's";
        m->set_user_settings(changes_alice(), mine);

        // An account that is not stored: default settings, a new element on writing.
        const settings::account carol("c.example", "carol", QStringLiteral("pw3"));
        m->set_current_account(carol);
        QCOMPARE(m->current_account(), carol);
        QVERIFY(m->user_settings().name.isEmpty());
        QCOMPARE(m->user_settings().account, carol);
        QCOMPARE(read_object(f.user_file()).value("accounts").toArray().size(), 3);
        QCOMPARE(element_for(f.user_file(), carol).value("account").toObject(), carol.write());
        QCOMPARE(read_object(f.user_file()).value("current").toObject(), carol.write());

        // A stored account: its own settings.
        m->set_current_account(changes_alice());
        QCOMPARE(m->user_settings().name, QString("Alice's"));

        // Nobody signed in: the settings stay, the accounts array is written back as it was.
        const QJsonValue accounts = read_object(f.user_file()).value("accounts");
        m->set_current_account(settings::account());
        QVERIFY(m->current_account().is_empty());
        QCOMPARE(m->user_settings().name, QString("Alice's"));
        QCOMPARE(read_object(f.user_file()).value("accounts"), accounts);
        QCOMPARE(read_object(f.user_file()).value("current").toObject(), settings::account().write());
    }

    void selected_view_and_instance_id_are_written()
    {
        folders f;
        auto m = signed_in(f);
        m->create_debug_configuration(true);
        const sidenav_tags::tag_compound tag(node::private_views_element, 77);
        m->set_selected_view(tag);
        m->set_instance_id("{0e1d}");
        QCOMPARE(read_object(f.user_file()).value("identity").toString(), QString("{0e1d}"));

        auto again = f.loaded();
        QCOMPARE(again->selected_view(), tag);
        QCOMPARE(again->instance_id(), QString("{0e1d}"));
    }

    void debug_settings_changes()
    {
        folders f;
        auto m = signed_in(f);
        QSignalSpy spy(m.get(), &settings::manager::changed);

        // No debug file yet: changes stay in memory.
        settings::debug_settings next = m->debug_settings();
        next.extended_debug = true;
        next.debug_shortcuts = true;
        m->set_debug_settings(next);
        QCOMPARE(kinds(spy), QList<notify>{notify::extended_debug});
        QVERIFY(m->extended_debug());
        QVERIFY(!QFileInfo::exists(f.debug_file()));

        // A configuration with read-only sections: forced writes only.
        m->create_debug_configuration(false);
        QCOMPARE(m->debug_file_path(), f.debug_file());
        QCOMPARE(read_object(f.debug_file()), settings::debug_settings().write());
        QVERIFY(!m->extended_debug());
        spy.clear();
        m->set_extended_debug(true);
        QCOMPARE(kinds(spy), QList<notify>{notify::extended_debug});
        QVERIFY(m->extended_debug());
        next = m->debug_settings();
        next.debug_shortcuts = true;
        m->set_debug_settings(next);
        QCOMPARE(read_object(f.debug_file()), settings::debug_settings().write());
        m->update_debug_configuration();
        QCOMPARE(read_object(f.debug_file()).value("debug_shortcuts").toBool(), true);
        QCOMPARE(read_object(f.debug_file()).value("extended_debug").toBool(), true);

        // The root itself read-only: extended debug stays as it is, unannounced.
        next = m->debug_settings();
        next.read_only_flag = true;
        m->set_debug_settings(next);
        spy.clear();
        m->set_extended_debug(false);
        QVERIFY(spy.isEmpty());
        QVERIFY(m->extended_debug());

        // Writing enabled: every change reaches the file; extended debug is announced
        // even when it keeps its value.
        m->enable_debug_write();
        QVERIFY(!m->debug_settings().read_only(false));
        QCOMPARE(read_object(f.debug_file()).value("read_only").toBool(), false);
        m->set_extended_debug(false);
        QCOMPARE(read_object(f.debug_file()).value("extended_debug").toBool(), false);
        spy.clear();
        m->set_extended_debug(false);
        QCOMPARE(kinds(spy), QList<notify>{notify::extended_debug});

        m->create_debug_configuration(true);
        QVERIFY(!m->debug_settings().read_only(false));
        QCOMPARE(read_object(f.debug_file()).value("read_only").toBool(), false);
        QCOMPARE(read_object(f.debug_file()).value("debug_shortcuts").toBool(), false);
    }

    void view_records()
    {
        folders f;
        auto m = signed_in(f);
        settings::user_settings next = m->user_settings();
        next.views.pub = {make_folder("Hall", {make_view(11, "Doors")}), make_view(12, "Yard")};
        next.views.priv = {make_view(21, "Mine")};
        m->set_user_settings(changes_alice(), next);

        QVERIFY(m->view_records(0).isEmpty());
        const sidenav_tags::record_list pub = m->view_records(1);
        QCOMPARE(pub.size(), 2);
        QCOMPARE(pub[0].tag.type, node::common_views_dir);
        QCOMPARE(pub[0].name, QString("Hall"));
        QVERIFY(pub[0].data.isNull());
        QCOMPARE(pub[0].children.size(), 1);
        QCOMPARE(pub[0].children[0].tag, sidenav_tags::tag_compound(node::common_views_element, 11));
        QCOMPARE(pub[0].children[0].data.value<common::view>().name, QString("Doors"));
        QCOMPARE(pub[1].tag, sidenav_tags::tag_compound(node::common_views_element, 12));
        QVERIFY(pub[1].icon.isNull());
        const sidenav_tags::record_list priv = m->view_records(2);
        QCOMPARE(priv.size(), 1);
        QCOMPARE(priv[0].tag, sidenav_tags::tag_compound(node::private_views_element, 21));
        QCOMPARE(priv[0].name, QString("Mine"));
    }

    void maps_to_records_and_back()
    {
        folders f;
        auto m = signed_in(f);
        common::view map_view;
        map_view.name = "Plant";
        map_view.view_type = 2;
        map_view.bounds = "1,2,3,4";
        sidenav_tags::record map{{node::maps_and_plans_map, 31}, "Plant", QIcon(), QVariant::fromValue(map_view), {}};
        sidenav_tags::record folder{sidenav_tags::tag_compound::make_random(node::maps_and_plans_dir), "Sites",
                                     QIcon(), QVariant(), {map}};
        m->set_maps({folder, map});

        const sidenav_tags::record_list records = m->map_records();
        QCOMPARE(records.size(), 2);
        QCOMPARE(records[0].tag.type, node::maps_and_plans_dir);
        QCOMPARE(records[0].name, QString("Sites"));
        QCOMPARE(records[0].children.size(), 1);
        QCOMPARE(records[0].children[0].tag, map.tag);
        QCOMPARE(records[1].tag, map.tag);
        QCOMPARE(records[1].name, QString("Plant"));
        QCOMPARE(records[1].data.value<common::view>().bounds, QString("1,2,3,4"));
        QCOMPARE(records[1].data.value<common::view>().id, 31);

        // A record of another kind stops the conversion; those before it stay.
        const sidenav_tags::record stray{{node::common_views_element, 5}, "View", QIcon(), QVariant(), {}};
        try {
            m->set_maps({map, stray, map});
            QFAIL("no exception");
        } catch (const std::invalid_argument& e) {
            QCOMPARE(QString(e.what()), QString("Invalid element type for 4:5"));
        }
        QCOMPARE(m->map_records().size(), 1);
    }
};

VELUNAR_TEST(manager_changes_test)
#include "test_manager_changes.moc"
