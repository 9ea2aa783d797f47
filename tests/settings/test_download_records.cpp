#include "settings/download.h"
#include "settings/hw_device.h"
#include "support/test_support.h"

#include <QtCore/QTimeZone>
#include <QtTest/QtTest>

namespace {

settings::download clip()
{
    settings::download d;
    d.bytes_downloaded = 1024;
    d.bytes_total = 5000000000ull;
    d.added_ts = QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30, 123), Qt::UTC);
    d.start_ts = QDateTime(QDate(2024, 3, 5), QTime(10, 20, 31, 7), QTimeZone(3 * 3600));
    d.finish_ts = QDateTime(QDate(2024, 3, 5), QTime(10, 25, 0, 999), Qt::LocalTime);
    d.source = QUrl(QStringLiteral("https://host/api/download?id=5"));
    d.target = QStringLiteral("/home/op/video-5-20240305-3m.mp4");
    d.metainfo.archive_duration = 180;
    d.metainfo.archive_date = QDateTime(QDate(2024, 3, 4), QTime(23, 59, 0, 500), Qt::UTC);
    d.metainfo.camera_id = common::camera::ident(QStringLiteral("{srv}"), 5);
    d.metainfo.camera_id.data.light = false;
    d.metainfo.camera_name = QStringLiteral("Вход");
    return d;
}

QJsonObject records_through_text(const QJsonObject& object)
{
    return QJsonDocument::fromJson(QJsonDocument(object).toJson()).object();
}

} // namespace

class download_records_test : public QObject
{
    Q_OBJECT

private slots:
    void clip_writes_metainfo_and_an_empty_source()
    {
        const settings::download d = clip();
        const QJsonObject o = records_through_text(d.write());
        QCOMPARE(o.value(QStringLiteral("source")).toString(), QString());
        QVERIFY(o.value(QStringLiteral("metainfo")).isObject());
        QCOMPARE(o.value(QStringLiteral("added_ts")).toString(), QStringLiteral("2024-03-05T10:20:30.123Z"));
        QCOMPARE(o.value(QStringLiteral("start_ts")).toString(), QStringLiteral("2024-03-05T10:20:31.007+03:00"));
        QCOMPARE(o.value(QStringLiteral("finish_ts")).toString(), QStringLiteral("2024-03-05T10:25:00.999"));
        const QJsonObject meta = o.value(QStringLiteral("metainfo")).toObject();
        QCOMPARE(meta.keys(), (QStringList{QStringLiteral("archive_date"), QStringLiteral("archive_duration"),
                                           QStringLiteral("camera_id"), QStringLiteral("camera_name")}));
        QVERIFY(meta.value(QStringLiteral("camera_id")).toObject().contains(QStringLiteral("light")));

        settings::download back;
        back.read(o);
        QVERIFY(back.source.isEmpty());
        QCOMPARE(back.bytes_downloaded, d.bytes_downloaded);
        QCOMPARE(back.bytes_total, d.bytes_total);
        QCOMPARE(back.added_ts, d.added_ts);
        QCOMPARE(back.start_ts, d.start_ts);
        QCOMPARE(back.finish_ts, d.finish_ts);
        QCOMPARE(back.target, d.target);
        QCOMPARE(back.metainfo.archive_duration, 180);
        QCOMPARE(back.metainfo.archive_date, d.metainfo.archive_date);
        QCOMPARE(back.metainfo.camera_id, d.metainfo.camera_id);
        QCOMPARE(back.metainfo.camera_id.data, d.metainfo.camera_id.data);
        QCOMPARE(back.metainfo.camera_name, d.metainfo.camera_name);
    }

    void plain_file_keeps_its_source()
    {
        settings::download d = clip();
        d.metainfo.camera_id = common::camera::ident();
        const QJsonObject o = d.write();
        QVERIFY(!o.contains(QStringLiteral("metainfo")));
        QCOMPARE(o.value(QStringLiteral("source")).toString(), QStringLiteral("https://host/api/download?id=5"));
        settings::download back;
        back.read(o);
        QCOMPARE(back.source, d.source);
        QVERIFY(!back.is_clip());
    }

    void null_and_bad_dates_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::newRow("empty") << QJsonValue(QString());
        QTest::newRow("not a date") << QJsonValue(QStringLiteral("yesterday"));
        QTest::newRow("number") << QJsonValue(1700000000);
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined);
    }
    void null_and_bad_dates()
    {
        QFETCH(QJsonValue, value);
        settings::download d = clip();
        QJsonObject o;
        if (!value.isUndefined())
            o.insert(QStringLiteral("added_ts"), value);
        d.read(o);
        QVERIFY(d.added_ts.isNull());
        QCOMPARE(d.write().value(QStringLiteral("added_ts")).toString(), QString());
        QVERIFY(d.write().value(QStringLiteral("added_ts")).isString());
    }

    void byte_counts_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<quint64>("expected");
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << quint64(77);
        QTest::newRow("fraction") << QJsonValue(1.9) << quint64(1);
        QTest::newRow("text") << QJsonValue(QStringLiteral("5")) << quint64(77);
        QTest::newRow("beyond 2^53") << QJsonValue(9007199254740994.0) << quint64(9007199254740994ull);
        QTest::newRow("beyond 2^63") << QJsonValue(9223372036854777856.0) << quint64(9223372036854777856ull);
        QTest::newRow("negative") << QJsonValue(-5.0) << quint64(0);
        QTest::newRow("beyond 2^64") << QJsonValue(1e30) << std::numeric_limits<quint64>::max();
    }
    void byte_counts()
    {
        QFETCH(QJsonValue, value);
        QFETCH(quint64, expected);
        settings::download d;
        d.bytes_total = 77;
        QJsonObject o;
        if (!value.isUndefined())
            o.insert(QStringLiteral("bytes_total"), value);
        d.read(o);
        QCOMPARE(d.bytes_total, expected);
    }

    void metainfo_without_camera_is_no_clip()
    {
        settings::download d = clip();
        d.read({{QStringLiteral("metainfo"), QJsonObject{{QStringLiteral("camera_name"), QStringLiteral("x")}}}});
        QCOMPARE(d.metainfo.camera_id.id, 0u);
        QVERIFY(d.metainfo.camera_id.server.isEmpty());
        QCOMPARE(d.metainfo.archive_duration, 0);
        QVERIFY(d.metainfo.archive_date.isNull());
        QVERIFY(!d.write().contains(QStringLiteral("metainfo")));

        // A "metainfo" of another type reads as an empty object.
        d = clip();
        d.read({{QStringLiteral("metainfo"), 5}});
        QVERIFY(!d.is_clip());
    }

    // How a download ended is a key of its own, written only when known, so that
    // the keys older versions read stay as they were.
    void outcome()
    {
        settings::download d = clip();
        const QJsonObject without = d.write();
        QVERIFY(!without.contains(QStringLiteral("outcome")));
        d.outcome.state = QStringLiteral("error");
        d.outcome.failure = QStringLiteral("disk_full");
        d.outcome.detail = QStringLiteral("No space left on device");
        QJsonObject with = records_through_text(d.write());
        QCOMPARE(with.value(QStringLiteral("outcome")).toObject(),
                 (QJsonObject{{QStringLiteral("state"), QStringLiteral("error")},
                              {QStringLiteral("failure"), QStringLiteral("disk_full")},
                              {QStringLiteral("detail"), QStringLiteral("No space left on device")}}));
        with.remove(QStringLiteral("outcome"));
        QCOMPARE(with, records_through_text(without));

        settings::download back;
        back.read(records_through_text(d.write()));
        QCOMPARE(back.outcome.state, d.outcome.state);
        QCOMPARE(back.outcome.failure, d.outcome.failure);
        QCOMPARE(back.outcome.detail, d.outcome.detail);
        // A finished one has no failure to write; an outcome of another type reads as unknown.
        d.outcome = {};
        d.outcome.state = QStringLiteral("finished");
        QCOMPARE(d.write().value(QStringLiteral("outcome")).toObject().keys(), QStringList{QStringLiteral("state")});
        back = settings::download();
        back.read({{QStringLiteral("outcome"), 5}});
        QVERIFY(!back.outcome.is_known());
    }

    void hardware_devices()
    {
        settings::hw_device d(QStringLiteral("cuda"), 2, true);
        settings::hw_device back;
        back.read(d.write());
        QCOMPARE(back, d);
        back.read({{QStringLiteral("index"), QStringLiteral("1")}});
        QCOMPARE(back, settings::hw_device(QString(), 0, false));
        QVERIFY(settings::hw_device(QStringLiteral("cuda"), 2, false) != d);
    }
};

VELUNAR_TEST(download_records_test)
#include "test_download_records.moc"
