// The microphone chooser over a private PulseAudio server whose null sink's monitor
// is an input that hears a tone played into the sink; and the common page storing
// the chosen input. Skipped where pulseaudio, paplay or Qt's PulseAudio plugin is
// missing.
#include "settings/user_settings.h"
#include "settings_ui/VAudioInput.h"
#include "settings_ui/pages/VSettingsPageCommon.h"
#include "support/private_pulse.h"
#include "support/test_support.h"

#include <QtCore/QProcess>
#include <QtMultimedia/QAudioDeviceInfo>
#include <QtTest/QtTest>
#include <QtTest/qtestspontaneevent.h>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QToolButton>

namespace {

const QString sink = QStringLiteral("velunar_mic_sink");
const QString monitor = sink + QStringLiteral(".monitor");

} // namespace

class audio_input_pulse_test : public QObject
{
    Q_OBJECT

    testsupport::temp_dir dir;
    testsupport::private_pulse pulse;
    QString tone;

private slots:
    void initTestCase()
    {
        if (!testsupport::private_pulse::available())
            QSKIP("pulseaudio or paplay is not installed");
        QVERIFY(pulse.start(dir.path(), sink));
        if (!testsupport::private_pulse::input_listed(monitor))
            QSKIP("Qt's audio plugin does not list the private server's inputs (libqt5multimedia5-plugins?)");
        tone = dir.file("tone.wav");
        QProcess ffmpeg;
        ffmpeg.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000:duration=4",
                                "-ac", "1", "-c:a", "pcm_s16le", tone});
        QVERIFY(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
    }

    void lists_the_monitor_and_falls_back_to_the_first()
    {
        VAudioInput input;
        QComboBox* devices = input.devices_box();
        QVERIFY(devices->findText(monitor) >= 0);
        const int index = devices->findText(monitor);
        QCOMPARE(devices->itemData(index, Qt::UserRole).value<QAudioDeviceInfo>().deviceName(), monitor);
        input.setCurrentDevice(monitor);
        QCOMPARE(input.currentDevice(), monitor);
        input.setCurrentDevice(QStringLiteral("gone"));
        QCOMPARE(input.currentDevice(), monitor);

        // The page loads a name that is gone: the first input stays current and is saved.
        settings::pages::VSettingsPageCommon page;
        settings::user_settings stored;
        stored.talk.device = QStringLiteral("gone");
        page.load(stored);
        page.save(stored);
        QCOMPARE(stored.talk.device, devices->itemText(0));

        // A stored input shows; the chooser's name is what the page stores.
        auto* chooser = page.findChild<VAudioInput*>(QStringLiteral("mic_device"));
        stored.talk.device = monitor;
        page.load(stored);
        QCOMPARE(chooser->currentDevice(), monitor);
        chooser->devices_box()->setCurrentIndex(-1);
        page.save(stored);
        QCOMPARE(stored.talk.device, QString());
    }

    void bar_moves_with_a_tone()
    {
        VAudioInput input;
        input.setCurrentDevice(monitor);
        input.show();
        input.test_button()->setChecked(true);
        QVERIFY(input.level_bar()->isVisible());
        QProcess player;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + pulse.socket);
        player.setProcessEnvironment(env);
        player.start(QStringLiteral("paplay"), {QStringLiteral("--device=") + sink, tone});
        // ffmpeg's sine source plays at 1/8 of full scale: 12 %.
        QTRY_VERIFY_WITH_TIMEOUT(input.level_bar()->value() >= 10, 20000);
        QVERIFY(input.level_bar()->value() <= 14);
        player.waitForFinished(20000);

        input.test_button()->setChecked(false);
        QVERIFY(input.level_bar()->isHidden());
        QCOMPARE(input.level_bar()->value(), 0);
    }

    void hides()
    {
        VAudioInput input;
        input.show();
        input.test_button()->setChecked(true);
        // Delivered as the window system does (sendEvent would clear the flag).
        QHideEvent spontaneous;
        QSpontaneKeyEvent::setSpontaneous(&spontaneous);
        static_cast<QObject&>(input).event(&spontaneous);
        QVERIFY(input.test_button()->isChecked());
        input.hide();
        QVERIFY(!input.test_button()->isChecked());
        QVERIFY(input.level_bar()->isHidden());
    }
};

VELUNAR_TEST(audio_input_pulse_test)

#include "test_audio_input_pulse.moc"
