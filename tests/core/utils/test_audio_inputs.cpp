// The sound inputs offered without a sound server: Qt's ALSA backend lists ALSA's
// own devices, among them those of the sound servers' plugins ("pulse"). Captured
// through Qt's ALSA input, such a device whose server dies makes Qt reopen it, fail,
// and prepare the device it does not have: the program aborts
// (snd_pcm_prepare: Assertion `pcm' failed). Those are not offered.
#include "core/utils/audio_capture.h"
#include "support/test_support.h"

#include <QtMultimedia/QAudioDeviceInfo>
#include <QtTest/QtTest>

class audio_inputs_test : public QObject
{
    Q_OBJECT

    testsupport::temp_dir dir;

private slots:
    void initTestCase()
    {
        // No sound server: the address names a socket nobody listens on.
        qputenv("PULSE_SERVER", ("unix:" + dir.file("no-server")).toUtf8());
    }

    void sound_server_plugins_are_not_offered()
    {
        const QList<QAudioDeviceInfo> all = QAudioDeviceInfo::availableDevices(QAudio::AudioInput);
        QStringList listed;
        for (const QAudioDeviceInfo& device : all)
            listed.append(device.realm() + QLatin1Char('/') + device.deviceName());
        qInfo("inputs listed: %s", qPrintable(listed.join(QStringLiteral(", "))));
        const bool plugin_listed = std::any_of(all.begin(), all.end(), [](const QAudioDeviceInfo& device) {
            return utils::reaches_sound_server(device);
        });
        if (!plugin_listed)
            QSKIP("ALSA lists no sound server plugin device here");

        const QList<QAudioDeviceInfo> offered = utils::input_devices();
        QStringList shown;
        for (const QAudioDeviceInfo& device : offered)
            shown.append(device.realm() + QLatin1Char('/') + device.deviceName());
        qInfo("inputs offered: %s", qPrintable(shown.join(QStringLiteral(", "))));
        for (const QAudioDeviceInfo& device : offered)
            QVERIFY2(!utils::reaches_sound_server(device), qPrintable(device.deviceName()));
        // Every other ALSA input stays offered, in the system's order.
        QList<QAudioDeviceInfo> others;
        for (const QAudioDeviceInfo& device : all) {
            if (!utils::reaches_sound_server(device))
                others.append(device);
        }
        QCOMPARE(offered, others);
        if (!offered.isEmpty())
            QVERIFY(offered.contains(utils::default_input()));
    }
};

VELUNAR_TEST(audio_inputs_test)
#include "test_audio_inputs.moc"
