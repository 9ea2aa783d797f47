#include "core/logs/journal.h"
#include "core/logs/log_routing.h"
#include "player/hwaccels.h"
#include "settings/manager.h"
#include "settings/user_settings.h"
#include "support/test_support.h"

#include <QtTest/QtTest>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/buffer.h>
#include <libavutil/log.h>
}

#include <new>
#include <thread>

namespace {

using registry = db::hw::hwaccels;

// A made-up device: a plain buffer stands in for its context.
registry::device made_up(int index, const QStringList& decoders = {"h264", "h264_cuvid", "hevc_cuvid"})
{
    registry::device d;
    d.index = index;
    d.name = QStringLiteral("Графический ускоритель %1 (cuda)").arg(index);
    d.context = av_buffer_alloc(1);
    d.decoders = decoders;
    for (int i = 0; i < decoders.size(); ++i)
        d.pixel_formats << AV_PIX_FMT_CUDA;
    return d;
}

// The saved switches of the signed-in user.
void save_switches(const QList<settings::hw_device>& saved)
{
    settings::manager* m = settings::manager::instance();
    settings::user_settings user = m->user_settings();
    user.common.hw_devices = saved;
    m->set_user_settings(m->current_account(), user);
}

QList<settings::hw_device> saved_switches()
{
    return settings::manager::instance()->user_settings().common.hw_devices;
}

// The positions of the devices handed out by `calls` calls (-1 for null).
QList<int> hand_out(registry& r, const QList<registry::device>& devices, int calls)
{
    QList<int> positions;
    for (int i = 0; i < calls; ++i) {
        AVBufferRef* ref = r.next_device();
        int position = -1;
        for (int p = 0; ref && p < devices.size(); ++p) {
            if (devices.at(p).context->data == ref->data)
                position = p;
        }
        positions << position;
        av_buffer_unref(&ref);
    }
    return positions;
}

} // namespace

Q_DECLARE_METATYPE(QList<settings::hw_device>)

class hwaccels_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        settings::manager* m = settings::manager::instance();
        m->set_current_account(settings::account(QStringLiteral("127.0.0.1"), QStringLiteral("op"), QString()));
        QVERIFY(m->add_account(m->current_account()) || !m->stored_accounts(QString()).isEmpty());
    }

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
        if (registry->count() == 0)
            QVERIFY(!registry->next_device());
    }

    // Devices go out in turn, skipping the switched-off ones; the saved switches
    // count, a first start saves the devices switched off, and an equal saved list
    // is not written back.
    void hands_out_in_turn_data()
    {
        QTest::addColumn<QList<settings::hw_device>>("saved");
        QTest::addColumn<QList<int>>("handed");
        QTest::addColumn<bool>("written");
        QTest::addColumn<QList<bool>>("stored");
        const QString n0 = QStringLiteral("Графический ускоритель 0 (cuda)");
        const QString n1 = QStringLiteral("Графический ускоритель 1 (cuda)");
        QTest::addRow("both on") << QList<settings::hw_device>{{n0, 0, true}, {n1, 1, true}} << QList<int>{0, 1, 0, 1}
                                 << false << QList<bool>{true, true};
        QTest::addRow("second off") << QList<settings::hw_device>{{n0, 0, true}, {n1, 1, false}}
                                    << QList<int>{0, 0, 0, 0} << false << QList<bool>{true, false};
        QTest::addRow("first off") << QList<settings::hw_device>{{n0, 0, false}, {n1, 1, true}}
                                   << QList<int>{1, 1, 1, 1} << false << QList<bool>{false, true};
        QTest::addRow("all off") << QList<settings::hw_device>{{n0, 0, false}, {n1, 1, false}}
                                 << QList<int>{-1, -1} << false << QList<bool>{false, false};
        QTest::addRow("first start: used, saved off")
            << QList<settings::hw_device>{} << QList<int>{0, 1, 0, 1} << true << QList<bool>{false, false};
        QTest::addRow("other length: rewritten") << QList<settings::hw_device>{{n0, 0, true}} << QList<int>{0, 1, 0, 1}
                                                 << true << QList<bool>{true, false};
        QTest::addRow("other name: rewritten, switch kept")
            << QList<settings::hw_device>{{n0, 0, true}, {QStringLiteral("other"), 1, false}} << QList<int>{0, 0}
            << true << QList<bool>{true, false};
    }
    void hands_out_in_turn()
    {
        QFETCH(QList<settings::hw_device>, saved);
        QFETCH(QList<int>, handed);
        QFETCH(bool, written);
        QFETCH(QList<bool>, stored);
        save_switches(saved);
        QCOMPARE(saved_switches(), saved);

        registry r(settings::manager::instance());
        const QList<registry::device> devices{made_up(0), made_up(1)};
        QCOMPARE(r.adopt(devices), written);
        QCOMPARE(r.count(), 2);
        QCOMPARE(hand_out(r, devices, handed.size()), handed);
        const QList<settings::hw_device> now = saved_switches();
        QCOMPARE(now.size(), 2);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(now.at(i).index, i);
            QCOMPARE(now.at(i).name, devices.at(i).name);
            QCOMPARE(now.at(i).enable, stored.at(i));
        }
    }

    // A switch changed in the settings reaches the devices by position.
    void switches_follow_settings()
    {
        const QString n0 = QStringLiteral("Графический ускоритель 0 (cuda)");
        const QString n1 = QStringLiteral("Графический ускоритель 1 (cuda)");
        save_switches({{n0, 0, true}, {n1, 1, false}});
        registry r(settings::manager::instance());
        const QList<registry::device> devices{made_up(0), made_up(1)};
        r.adopt(devices);
        QCOMPARE(hand_out(r, devices, 2), (QList<int>{0, 0}));
        save_switches({{n0, 0, false}, {n1, 1, true}});
        r.settings_updated(settings::notify::extended_debug);
        QCOMPARE(hand_out(r, devices, 2), (QList<int>{0, 0}));
        r.settings_updated(settings::notify::hw_devices);
        QCOMPARE(hand_out(r, devices, 2), (QList<int>{1, 1}));
        QVERIFY(!r.is_enabled(0));
        QVERIFY(r.is_enabled(1));
    }

    // The decoder and pixel format are those of the device the calling thread was
    // handed last; a thread that was handed none decodes by the plain names.
    void decoder_of_last_device()
    {
        save_switches({});
        registry r(settings::manager::instance());
        const QList<registry::device> devices{made_up(0), made_up(1, {"h264"})};
        r.adopt(devices);
        QCOMPARE(r.decoder_name(AV_CODEC_ID_H264), QStringLiteral("h264"));
        QCOMPARE(r.pixel_format(), int(AV_PIX_FMT_NV12));

        QCOMPARE(hand_out(r, devices, 1), QList<int>{0});
        QCOMPARE(r.decoder_name(AV_CODEC_ID_H264), QStringLiteral("h264_cuvid"));
        QCOMPARE(r.decoder_name(AV_CODEC_ID_HEVC), QStringLiteral("hevc_cuvid"));
        QCOMPARE(r.pixel_format(), int(AV_PIX_FMT_CUDA));

        QString other_thread;
        std::thread([&] { other_thread = r.decoder_name(AV_CODEC_ID_HEVC); }).join();
        QCOMPARE(other_thread, QStringLiteral("hevc"));

        QCOMPARE(hand_out(r, devices, 1), QList<int>{1});
        QCOMPARE(r.decoder_name(AV_CODEC_ID_HEVC), QStringLiteral("hevc"));
    }

    // A registry made where an earlier one lay inherits nothing of it: the thread
    // that the earlier one handed a device decodes by the plain names here.
    void a_registry_at_a_reused_address_starts_afresh()
    {
        save_switches({});
        alignas(registry) unsigned char place[sizeof(registry)];
        auto* first = new (place) registry(settings::manager::instance());
        first->adopt({made_up(0)});
        AVBufferRef* handed = first->next_device();
        QVERIFY(handed);
        av_buffer_unref(&handed);
        QCOMPARE(first->decoder_name(AV_CODEC_ID_H264), QStringLiteral("h264_cuvid"));
        first->~registry();

        auto* second = new (place) registry(settings::manager::instance());
        QCOMPARE(static_cast<void*>(second), static_cast<void*>(first));
        second->adopt({made_up(0)});
        const QString decoder = second->decoder_name(AV_CODEC_ID_H264);
        const int format = second->pixel_format();
        second->~registry();
        QCOMPARE(decoder, QStringLiteral("h264"));
        QCOMPARE(format, int(AV_PIX_FMT_NV12));
    }

    // Each decoder context negotiates its own hardware format, whatever was set up
    // for other contexts after it.
    void hw_format_per_context()
    {
        AVCodecContext* cuda = avcodec_alloc_context3(nullptr);
        AVCodecContext* qsv = avcodec_alloc_context3(nullptr);
        AVCodecContext* plain = avcodec_alloc_context3(nullptr);
        registry::install_hw_format(cuda, AV_PIX_FMT_CUDA);
        registry::install_hw_format(qsv, AV_PIX_FMT_QSV);
        QVERIFY(cuda->get_format == &registry::get_hw_format);

        const AVPixelFormat offered[] = {AV_PIX_FMT_QSV, AV_PIX_FMT_CUDA, AV_PIX_FMT_YUV420P, AV_PIX_FMT_NONE};
        const AVPixelFormat only_software[] = {AV_PIX_FMT_YUV420P, AV_PIX_FMT_NONE};
        QCOMPARE(registry::get_hw_format(cuda, offered), AV_PIX_FMT_CUDA);
        QCOMPARE(registry::get_hw_format(qsv, offered), AV_PIX_FMT_QSV);
        QCOMPARE(registry::get_hw_format(plain, offered), AV_PIX_FMT_NONE);
        QCOMPARE(registry::get_hw_format(cuda, only_software), AV_PIX_FMT_NONE);

        registry::forget_hw_format(cuda);
        QCOMPARE(registry::get_hw_format(cuda, offered), AV_PIX_FMT_NONE);
        registry::forget_hw_format(qsv);
        for (AVCodecContext* c : {cuda, qsv, plain})
            avcodec_free_context(&c);
    }
};

VELUNAR_TEST(hwaccels_test)
#include "test_hwaccels.moc"
