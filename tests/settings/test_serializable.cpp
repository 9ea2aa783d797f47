#include "settings/exceptions.h"
#include "settings/notifier.h"
#include "serialization/fields.h"
#include "serialization/serializable.h"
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

// A record described by a field list, one field of each form.
struct listed : settings::serializable {
    bool flag = true;
    qint64 low = 5;
    qint64 id = 0;
    QString name = QStringLiteral("default");
    double scale = 1.5;
    QStringList words;
    QList<inner_> items;
    QList<inner_> replaced;
    inner_ floating_views;
    inner_ named;

    void read(const QJsonObject& o) override;
    QJsonObject write() const override;
    QStringList diff(const serializable& other, const QString& path) const override;
    bool operator==(const listed& o) const;
};

using settings::field;

constexpr settings::field_list listed_fields{
    field("words", &listed::words),
    field("flag", &listed::flag),
    settings::section(&listed::floating_views),
    field("low", &listed::low),
    field("id", &listed::id, settings::truncated),
    field("name", &listed::name, settings::or_zero),
    field("scale", &listed::scale, settings::not_diffed),
    field("items", &listed::items),
    field("replaced", &listed::replaced, settings::or_zero, settings::not_diffed),
    field("named", &listed::named),
};

void listed::read(const QJsonObject& o)
{
    listed_fields.read(o, *this);
}

QJsonObject listed::write() const
{
    return listed_fields.write(*this);
}

QStringList listed::diff(const serializable& other, const QString& path) const
{
    return prefixed(listed_fields.diff(*this, static_cast<const listed&>(other)), path);
}

bool listed::operator==(const listed& o) const
{
    return listed_fields.equal(*this, o);
}

listed changed_listed()
{
    listed r;
    r.flag = false;
    r.low = (qint64(1) << 32) + 7;
    r.id = qint64(1) << 40;
    r.name = QStringLiteral("changed");
    r.scale = 2.5;
    r.words = QStringList{QStringLiteral("a"), QStringLiteral("b")};
    r.items = {inner_()};
    r.replaced = {inner_(), inner_()};
    r.floating_views.count = 6;
    r.named.count = 7;
    return r;
}

QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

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

    void field_list_writes_each_form()
    {
        QCOMPARE(compact(listed().write()),
                 QByteArray(R"({"flag":true,"floating_views":{"ask_on_exit":true,"count":5},"id":0,"items":[],)"
                            R"("low":5,"name":"default","named":{"ask_on_exit":true,"count":5},"replaced":[],)"
                            R"("scale":1.5,"words":[]})"));
        // 64-bit numbers: the low 32 bits, or with `truncated` every digit.
        QCOMPARE(compact(changed_listed().write()),
                 QByteArray(R"({"flag":false,"floating_views":{"ask_on_exit":true,"count":6},"id":1099511627776,)"
                            R"("items":[{"ask_on_exit":true,"count":5}],"low":7,"name":"changed",)"
                            R"("named":{"ask_on_exit":true,"count":7},)"
                            R"("replaced":[{"ask_on_exit":true,"count":5},{"ask_on_exit":true,"count":5}],)"
                            R"("scale":2.5,"words":["a","b"]})"));
    }

    void field_list_reads_each_form_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("changes"); // members of the changed record's object that differ after reading
        QTest::newRow("empty object keeps all but the zero fields")
            << QByteArray("{}") << QByteArray(R"({"name": "", "replaced": []})");
        QTest::newRow("mistyped members")
            << QByteArray(R"({"flag": 1, "low": "1", "id": true, "name": 5, "scale": "x", "words": "a",
                             "items": {}, "replaced": 3, "floating_views": [], "named": 2})")
            << QByteArray(R"({"name": "", "replaced": []})");
        QTest::newRow("values")
            << QByteArray(R"({"flag": true, "low": -1, "id": 2.9e15, "name": "n", "scale": 0.5})")
            << QByteArray(R"({"flag": true, "low": -1, "id": 2900000000000000, "name": "n", "scale": 0.5,
                             "replaced": []})");
        QTest::newRow("fractions and numbers beyond 32 bits")
            << QByteArray(R"({"low": 4294967296, "id": -7.9})") << QByteArray(R"({"id": -7, "name": "", "replaced": []})");
        QTest::newRow("lists from arrays, elements that are no objects or strings as defaults")
            << QByteArray(R"({"words": ["x", 1], "items": [3, {"count": 2}], "replaced": [{"count": 4}]})")
            << QByteArray(R"({"words": ["x", ""], "name": "",
                             "items": [{"ask_on_exit": true, "count": 5}, {"ask_on_exit": true, "count": 2}],
                             "replaced": [{"ask_on_exit": true, "count": 4}]})");
        QTest::newRow("sections under their keys")
            << QByteArray(R"({"floating_views": {"count": 1}, "named": {"ask_on_exit": false}})")
            << QByteArray(R"({"floating_views": {"ask_on_exit": true, "count": 1},
                             "named": {"ask_on_exit": false, "count": 7}, "name": "", "replaced": []})");
    }
    void field_list_reads_each_form()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, changes);
        listed r = changed_listed();
        r.read(QJsonDocument::fromJson(input).object());
        QJsonObject expected = changed_listed().write();
        const QJsonObject changed = QJsonDocument::fromJson(changes).object();
        for (auto it = changed.begin(); it != changed.end(); ++it)
            expected.insert(it.key(), it.value());
        QCOMPARE(compact(r.write()), compact(expected));
    }

    void field_list_diffs_in_list_order_and_compares_every_field()
    {
        const listed a;
        const listed b = changed_listed();
        QCOMPARE(b.diff(a, QStringLiteral("root")),
                 (QStringList{"root/words", "root/flag", "root/floating_views/count", "root/low", "root/id",
                              "root/name", "root/items", "root/named/count"}));
        QVERIFY(a == listed());
        QVERIFY(!(b == a));
        listed only_undiffed;
        only_undiffed.scale = 3;
        only_undiffed.replaced = {inner_()};
        QVERIFY(only_undiffed.diff(a, QString()).isEmpty());
        QVERIFY(!(only_undiffed == a));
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
