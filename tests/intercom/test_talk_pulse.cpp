// Talk-back from a real audio input: a private PulseAudio server's null sink, whose
// monitor hears a tone that paplay plays into the sink. Skipped where pulseaudio,
// paplay or Qt's PulseAudio plugin is missing.
#include "api/client.h"
#include "core/utils/g711.h"
#include "db/server.h"
#include "db/servers.h"
#include "db/talk_client.h"
#include "settings/manager.h"
#include "settings/user_settings.h"
#include "support/private_pulse.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtCore/QProcess>
#include <QtCore/QtEndian>
#include <QtMultimedia/QAudioDeviceInfo>
#include <QtTest/QtTest>

namespace {

const QString sink = QStringLiteral("velunar_test_sink");

void use_device(const QString& name)
{
    settings::manager* manager = settings::manager::instance();
    settings::user_settings user = manager->user_settings();
    user.talk.device = name;
    manager->set_user_settings(manager->current_account(), user);
}

} // namespace

class talk_pulse_test : public QObject
{
    Q_OBJECT

    testsupport::temp_dir dir;
    testsupport::private_pulse pulse;
    testsupport::test_server server;

    QByteArray posted_pcm()
    {
        QByteArray pcm;
        for (const testsupport::logged_request& r : server.requests()) {
            if (r.path == QStringLiteral("/talk/2"))
                pcm += utils::g711::decode_ulaw(QByteArray::fromBase64(r.value(QStringLiteral("Content")).toLatin1()));
        }
        return pcm;
    }

private slots:
    void initTestCase()
    {
        if (!testsupport::private_pulse::available())
            QSKIP("pulseaudio or paplay is not installed");
        QVERIFY(pulse.start(dir.path(), sink));
        if (!testsupport::private_pulse::input_listed(sink + QStringLiteral(".monitor")))
            QSKIP("Qt's audio plugin does not list the private server's inputs (libqt5multimedia5-plugins?)");
        QVERIFY2(server.start(), qPrintable(server.error_text()));
        QString error;
        QVERIFY2(db::servers::instance()->add(QString(), server.address(), QStringLiteral("op"),
                                              QStringLiteral("p&ss w+rd%"), error, {}, {}, 5000),
                 qPrintable(error));
    }

    // A 440 Hz tone played into the sink arrives in the chunks with its loudness.
    void tone_reaches_the_chunks()
    {
        const QString tone = dir.file("tone.wav");
        QProcess ffmpeg;
        ffmpeg.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000:duration=3",
                                "-ac", "1", "-c:a", "pcm_s16le", tone});
        QVERIFY(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
        use_device(sink + QStringLiteral(".monitor"));
        db::talk::client talk;
        QVERIFY(talk.start(common::camera::ident(QString(), 2)));
        QVERIFY(pulse.play(tone));
        QTRY_VERIFY_WITH_TIMEOUT(posted_pcm().size() >= 8 * 4096, 20000);
        talk.stop();
        const QByteArray pcm = posted_pcm();
        int peak = 0;
        for (int i = 0; i < pcm.size() / 2; ++i)
            peak = std::max(peak, std::abs(int(qFromLittleEndian<qint16>(pcm.constData() + 2 * i))));
        // ffmpeg's sine source plays at 1/8 of full scale.
        QVERIFY2(std::abs(peak - 4096) <= 410, qPrintable(QString::number(peak)));
    }

    void unknown_device_falls_back()
    {
        use_device(QStringLiteral("no such input"));
        db::talk::client talk;
        QVERIFY(talk.start(common::camera::ident(QString(), 2)));
        talk.stop();
    }
};

VELUNAR_TEST(talk_pulse_test)

#include "test_talk_pulse.moc"
