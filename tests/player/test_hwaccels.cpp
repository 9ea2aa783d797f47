#include "app/logs/journal.h"
#include "app/logs/log_routing.h"
#include "player/hwaccels.h"
#include "support/test_support.h"

#include <QtTest/QtTest>

extern "C" {
#include <libavutil/log.h>
}

class hwaccels_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::isolate_user_folders(); }

    // FFmpeg's messages reach the journal as in the application; probing for devices
    // (none opens on a machine without CUDA or QSV) leaves one info record and no
    // warning or error, and FFmpeg's log level as it was.
    void creates_quietly()
    {
        av_log_set_callback(logs::ffmpeg_log_callback);
        av_log_set_level(AV_LOG_INFO);
        const qint64 since = testsupport::last_journal_id();

        db::hw::hwaccels* registry = db::hw::hwaccels::instance();
        QVERIFY(registry);
        QCOMPARE(db::hw::hwaccels::instance(), registry);
        QCOMPARE(av_log_get_level(), AV_LOG_INFO);

        const QList<logs::record> records = logs::journal::instance()->records(
            since + 1, std::numeric_limits<qint64>::max(), logs::message_level::trace);
        QStringList infos;
        for (const logs::record& r : records) {
            QVERIFY2(r.level < logs::message_level::warning, qPrintable(logs::record_to_log_text(r, false)));
            if (r.level == logs::message_level::info && r.category == logs::category::hw_accel)
                infos << r.lines.first();
        }
        QCOMPARE(infos.size(), 1);
        if (registry->count() == 0) {
            QCOMPARE(infos.first(), QStringLiteral("No hardware decoding device found: video is decoded in software"));
        } else {
            QCOMPARE(infos.first(), QStringLiteral("Hardware decoding devices: %1").arg(registry->count()));
            QVERIFY(registry->device_names().first().startsWith(QStringLiteral("Графический ускоритель 0 (")));
        }
        av_log_set_callback(av_log_default_callback);
    }
};

VELUNAR_TEST(hwaccels_test)
#include "test_hwaccels.moc"
