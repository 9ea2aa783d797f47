#include "settings/exceptions.h"
#include "settings/notifier.h"
#include "settings/record/serializable.h"
#include "support/test_support.h"

#include <QtTest/QtTest>

namespace {

// A small record tree with the usual shapes: fields, a nested section, a list.
struct inner_ : settings::serializable {
    bool ask_on_exit = true;
    int count = 5;

    QString key() const override { return QStringLiteral("floating_views"); }
    void read(const QJsonObject& o) override
    {
        settings::read_field(o, QStringLiteral("ask_on_exit"), ask_on_exit);
        settings::read_field(o, QStringLiteral("count"), count);
    }
    QJsonObject write() const override
    {
        return {{QStringLiteral("count"), count}, {QStringLiteral("ask_on_exit"), ask_on_exit}};
    }
    QStringList diff(const serializable& other, const QString& path) const override
    {
        const auto& o = static_cast<const inner_&>(other);
        QStringList d;
        settings::diff_field(d, QStringLiteral("ask_on_exit"), ask_on_exit, o.ask_on_exit);
        settings::diff_field(d, QStringLiteral("count"), count, o.count);
        return prefixed(d, path);
    }
    bool operator==(const inner_& o) const { return ask_on_exit == o.ask_on_exit && count == o.count; }
};

struct section_ : settings::serializable {
    QString name = QStringLiteral("default");
    qint64 start_after_s = 5;
    double scale = 1.5;
    inner_ floating_views;
    QList<inner_> items;

    QString key() const override { return QStringLiteral("common"); }
    void read(const QJsonObject& o) override
    {
        settings::read_field(o, QStringLiteral("name"), name);
        settings::read_field(o, QStringLiteral("start_after_s"), start_after_s);
        settings::read_field(o, QStringLiteral("scale"), scale);
        floating_views.read_section(o);
        settings::read_list(o, QStringLiteral("items"), items);
    }
    QJsonObject write() const override
    {
        return {{QStringLiteral("name"), name},
                {QStringLiteral("start_after_s"), settings::write_int64(start_after_s)},
                {QStringLiteral("scale"), scale},
                {floating_views.key(), floating_views.write()},
                {QStringLiteral("items"), settings::write_list(items)}};
    }
    QStringList diff(const serializable& other, const QString& path) const override
    {
        const auto& o = static_cast<const section_&>(other);
        QStringList d;
        settings::diff_field(d, QStringLiteral("items"), items, o.items);
        settings::diff_field(d, QStringLiteral("name"), name, o.name);
        settings::diff_field(d, QStringLiteral("scale"), scale, o.scale);
        settings::diff_field(d, QStringLiteral("start_after_s"), start_after_s, o.start_after_s);
        d << floating_views.diff(o.floating_views, QString());
        return prefixed(d, path);
    }
};

struct root : settings::serializable {
    section_ common;
    void read(const QJsonObject& o) override { common.read_section(o); }
    QJsonObject write() const override { return {{common.key(), common.write()}}; }
    QStringList diff(const serializable& other, const QString& path) const override
    {
        return prefixed(common.diff(static_cast<const root&>(other).common, QString()), path);
    }
};

} // namespace

class serializable_test : public QObject
{
    Q_OBJECT

private slots:
    void empty_object_keeps_defaults()
    {
        section_ s;
        s.read(QJsonObject{});
        QCOMPARE(s.name, QStringLiteral("default"));
        QCOMPARE(s.start_after_s, 5);
        QCOMPARE(s.floating_views.count, 5);
        QVERIFY(s.diff(section_(), QString()).isEmpty());
    }

    void mistyped_members_keep_the_old_value_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("whole number") << QJsonValue(7) << qint64(7);
        QTest::newRow("negative") << QJsonValue(-3) << qint64(-3);
        QTest::newRow("fraction") << QJsonValue(2.5) << qint64(5);
        QTest::newRow("string") << QJsonValue(QStringLiteral("7")) << qint64(5);
        QTest::newRow("null") << QJsonValue() << qint64(5);
        QTest::newRow("beyond 32 bits") << QJsonValue(5e9) << qint64(5);
    }
    void mistyped_members_keep_the_old_value()
    {
        QFETCH(QJsonValue, value);
        QFETCH(qint64, expected);
        section_ s;
        s.read(QJsonObject{{QStringLiteral("start_after_s"), value}, {QStringLiteral("name"), 12}});
        QCOMPARE(s.start_after_s, expected);
        QCOMPARE(s.name, QStringLiteral("default"));
    }

    void sixty_four_bit_fields_store_their_low_half()
    {
        section_ s;
        s.start_after_s = (qint64(1) << 32) + 7;
        section_ back;
        back.read(s.write());
        QCOMPARE(back.start_after_s, 7);
        s.start_after_s = 0xFFFFFFFFll;
        back.read(s.write());
        QCOMPARE(back.start_after_s, -1);
    }

    void zero_fallback()
    {
        int field = 9;
        settings::read_field_or_zero(QJsonObject{}, QStringLiteral("x"), field);
        QCOMPARE(field, 0);
        QString text = QStringLiteral("old");
        settings::read_field_or_zero(QJsonObject{{QStringLiteral("x"), true}}, QStringLiteral("x"), text);
        QCOMPARE(text, QString());
    }

    void sections_are_read_only_from_objects_data()
    {
        QTest::addColumn<QJsonValue>("member");
        QTest::addColumn<bool>("read");
        QTest::newRow("object") << QJsonValue(QJsonObject{{QStringLiteral("count"), 1}}) << true;
        QTest::newRow("array") << QJsonValue(QJsonArray{1}) << false;
        QTest::newRow("number") << QJsonValue(3) << false;
    }
    void sections_are_read_only_from_objects()
    {
        QFETCH(QJsonValue, member);
        QFETCH(bool, read);
        inner_ s;
        s.count = 42;
        QCOMPARE(s.read_section(QJsonObject{{QStringLiteral("floating_views"), member}}), read);
        QCOMPARE(s.count, read ? 1 : 42);
        root r;
        QVERIFY(!r.read_section(QJsonObject{{QString(), QJsonObject{}}})); // a root has no key
    }

    void write_sorts_keys_and_round_trips()
    {
        section_ s;
        s.items = {inner_(), inner_()};
        s.items[1].count = 8;
        const QByteArray text = QJsonDocument(s.write()).toJson(QJsonDocument::Compact);
        QCOMPARE(text, QByteArray("{\"floating_views\":{\"ask_on_exit\":true,\"count\":5},\"items\":[{\"ask_on_exit\":"
                                  "true,\"count\":5},{\"ask_on_exit\":true,\"count\":8}],\"name\":\"default\","
                                  "\"scale\":1.5,\"start_after_s\":5}"));
        section_ back;
        back.read(s.write());
        QVERIFY(back.diff(s, QString()).isEmpty());
        QCOMPARE(back.items.size(), 2);
        QCOMPARE(back.items.at(1).count, 8);
    }

    void lists_skip_non_objects_and_follow_the_missing_rule()
    {
        section_ s;
        s.items = {inner_()};
        s.read(QJsonObject{{QStringLiteral("items"), QJsonArray{1, QJsonObject{{QStringLiteral("count"), 2}}}}});
        QCOMPARE(s.items.size(), 1);
        QCOMPARE(s.items.first().count, 2);
        s.read(QJsonObject{});
        QCOMPARE(s.items.size(), 1);
        settings::read_list(QJsonObject{}, QStringLiteral("items"), s.items, settings::list_read::clear_when_missing);
        QVERIFY(s.items.isEmpty());
    }

    void diff_paths()
    {
        root a, b;
        b.common.floating_views.ask_on_exit = false;
        b.common.name = QStringLiteral("x");
        QCOMPARE(b.diff(a, QString()),
                 (QStringList{QStringLiteral("common/name"), QStringLiteral("common/floating_views/ask_on_exit")}));
        QCOMPARE(b.common.diff(a.common, QStringLiteral("cache/events")),
                 (QStringList{QStringLiteral("cache/events/name"),
                              QStringLiteral("cache/events/floating_views/ask_on_exit")}));
        QVERIFY(a.diff(root(), QString()).isEmpty());
    }

    void notifier_queues_each_kind_once()
    {
        QList<QList<settings::notify>> fired;
        settings::notifier n([&](const QList<settings::notify>& kinds) { fired << kinds; });
        n.fire();
        QVERIFY(fired.isEmpty());
        n.add(settings::notify::stream_info);
        n.add(settings::notify::sip_enable);
        n.add(settings::notify::stream_info);
        n.fire();
        n.add(settings::notify::hw_devices);
        n.fire();
        QCOMPARE(fired.size(), 2);
        QCOMPARE(fired.at(0), (QList<settings::notify>{settings::notify::stream_info, settings::notify::sip_enable}));
        QCOMPARE(fired.at(1), QList<settings::notify>{settings::notify::hw_devices});
        QVERIFY(n.queued().isEmpty());
    }

    void notify_travels_queued()
    {
        settings::register_notify_meta_type();
        QVERIFY(QMetaType::type("settings::notify") != QMetaType::UnknownType);
        QCOMPARE(static_cast<int>(settings::notify::use_system_title_bar), 12);
    }

    void exceptions_carry_their_fields()
    {
        try {
            throw settings::exceptions::future_version(1, 4);
        } catch (const settings::exceptions::config_exception& e) {
            QCOMPARE(e.file, 1);
            QCOMPARE(dynamic_cast<const settings::exceptions::future_version&>(e).version, 4);
        }
        const settings::exceptions::file_error bad(0, true);
        QVERIFY(bad.bad_content());
        QCOMPARE(bad.file, 0);
    }
};

VELUNAR_TEST(serializable_test)
#include "test_serializable.moc"
