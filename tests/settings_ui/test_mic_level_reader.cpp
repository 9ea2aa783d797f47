// The microphone test's levels, read from a buffer as from a capture; and the
// microphone chooser in a process that sees no audio input at all.
#include "db/talk_client.h"
#include "settings_ui/VAudioInput.h"
#include "settings_ui/mic_level_reader.h"
#include "support/test_support.h"

#include <QtCore/QBuffer>
#include <QtCore/QtEndian>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QToolButton>

namespace {

// No sound server and an ALSA configuration without devices: no input exists.
const int no_audio = testsupport::register_before_application([] {
    static testsupport::temp_dir dir;
    dir.write("asound.conf", "");
    qputenv("PULSE_SERVER", ("unix:" + dir.file("none")).toUtf8());
    qputenv("ALSA_CONFIG_PATH", dir.file("asound.conf").toUtf8());
});

// samples little-endian 16-bit, then filler bytes.
QByteArray pcm(const QList<qint16>& samples, int filler = 0)
{
    QByteArray bytes(samples.size() * 2 + filler, '\0');
    for (int i = 0; i < samples.size(); ++i)
        qToLittleEndian<qint16>(samples.at(i), bytes.data() + 2 * i);
    return bytes;
}

QList<qint16> block(int count, int at, qint16 value)
{
    QList<qint16> samples;
    for (int i = 0; i < count; ++i)
        samples << qint16(i == at ? value : (i % 7) - 3);
    return samples;
}

} // namespace

class mic_level_reader_test : public QObject
{
    Q_OBJECT

private slots:
    void levels_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("ready");
        QTest::addColumn<int>("levels");
        QTest::addColumn<float>("last");
        QTest::addColumn<int>("bar");
        QTest::addColumn<qint64>("left");

        QTest::newRow("full block peaking at 32767") << pcm(block(2048, 100, 32767)) << qint64(4096) << 64 << 1.0f
                                                     << 100 << qint64(0);
        QTest::newRow("-32768 counts as full") << pcm(block(2048, 5, -32768)) << qint64(4096) << 64 << 1.0f << 100
                                               << qint64(0);
        QTest::newRow("peak 32734 shows 99") << pcm(block(2048, 0, 32734)) << qint64(4096) << 64
                                             << float(32734) / 32767.0f << 99 << qint64(0);
        QTest::newRow("4097 ready bytes read as 4096") << pcm(block(2048, 40, 16384), 1) << qint64(4097) << 64
                                                       << float(16384) / 32767.0f << 50 << qint64(1);
        // Samples after the last 32nd count for no level.
        QTest::newRow("peak after the last level") << pcm(block(2048, 2040, 32767)) << qint64(4096) << 64
                                                   << 3.0f / 32767.0f << 0 << qint64(0);
        QTest::newRow("one sample") << pcm({-1000}) << qint64(2) << 1 << 1000.0f / 32767.0f << 3 << qint64(0);
        QTest::newRow("odd byte only") << QByteArray(1, '\x7f') << qint64(1) << 0 << 0.0f << 0 << qint64(0);
        QTest::newRow("nothing ready") << pcm({32767}) << qint64(0) << 0 << 0.0f << 0 << qint64(2);
    }

    void levels()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, ready);
        QFETCH(int, levels);
        QFETCH(float, last);
        QFETCH(int, bar);
        QFETCH(qint64, left);

        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        mic_level_reader reader;
        QSignalSpy spy(&reader, &mic_level_reader::level);
        reader.read_levels(&buffer, ready, db::talk::client::audio_format());
        QCOMPARE(spy.size(), levels);
        QCOMPARE(buffer.bytesAvailable(), left);
        if (levels == 0)
            return;
        const float value = spy.last().first().toFloat();
        QCOMPARE(value, last);
        QCOMPARE(int(value * 100), bar);
        // Each level is the block's peak so far: they never fall.
        for (int i = 1; i < spy.size(); ++i)
            QVERIFY(spy.at(i).first().toFloat() >= spy.at(i - 1).first().toFloat());
    }

    // The chooser shows the levels as a bar of whole percent.
    void bar_follows_the_reader()
    {
        VAudioInput input;
        QByteArray bytes = pcm(block(64, 0, 32734));
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        input.level_reader()->read_levels(&buffer, bytes.size(), db::talk::client::audio_format());
        QCOMPARE(input.level_bar()->value(), 99);
    }

    void without_inputs()
    {
        VAudioInput input;
        QCOMPARE(input.objectName(), QStringLiteral("VAudioInput"));
        QCOMPARE(input.devices_box()->count(), 0);
        QCOMPARE(input.currentDevice(), QString());
        input.setCurrentDevice(QStringLiteral("anything"));
        QCOMPARE(input.currentDevice(), QString());
        input.show();
        QVERIFY(input.level_bar()->isHidden());
        input.test_button()->setChecked(true);
        QVERIFY(input.level_bar()->isVisible());
        QCoreApplication::processEvents();
        QCOMPARE(input.level_bar()->value(), 0);
        input.test_button()->setChecked(false);
        QVERIFY(input.level_bar()->isHidden());
    }
};

VELUNAR_TEST(mic_level_reader_test)

#include "test_mic_level_reader.moc"
