// G.711 coding and the conversion to 8000 Hz mono.
#include "core/utils/g711.h"
#include "support/test_support.h"

#include <QtCore/QtEndian>
#include <QtTest/QtTest>

#include <limits>

#include <cmath>

namespace {

QByteArray samples(const QList<int>& values)
{
    QByteArray out(values.size() * 2, Qt::Uninitialized);
    for (int i = 0; i < values.size(); ++i)
        qToLittleEndian<qint16>(static_cast<qint16>(values.at(i)), out.data() + 2 * i);
    return out;
}

qint16 sample_at(const QByteArray& pcm, int i)
{
    return qFromLittleEndian<qint16>(pcm.constData() + 2 * i);
}

// Interleaved 16-bit PCM of a sine wave, the same in every channel.
QByteArray sine(int rate, int channels, double hz, double amplitude, double seconds)
{
    const int frames = static_cast<int>(rate * seconds);
    QByteArray out(frames * channels * 2, Qt::Uninitialized);
    for (int f = 0; f < frames; ++f) {
        const auto v = static_cast<qint16>(std::lround(amplitude * std::sin(2 * M_PI * hz * f / rate)));
        for (int c = 0; c < channels; ++c)
            qToLittleEndian<qint16>(v, out.data() + 2 * (f * channels + c));
    }
    return out;
}

// Rising zero crossings per second, and the peak magnitude.
void measure(const QByteArray& pcm, int rate, double& hz, int& peak)
{
    const int n = pcm.size() / 2;
    int crossings = 0;
    peak = 0;
    for (int i = 1; i < n; ++i) {
        if (sample_at(pcm, i - 1) < 0 && sample_at(pcm, i) >= 0)
            ++crossings;
        peak = std::max(peak, std::abs(int(sample_at(pcm, i))));
    }
    hz = double(crossings) * rate / n;
}

} // namespace

class g711_test : public QObject
{
    Q_OBJECT

private slots:
    void encodes_data()
    {
        QTest::addColumn<int>("sample");
        QTest::addColumn<int>("ulaw");

        QTest::newRow("silence") << 0 << 0xFF;
        QTest::newRow("1") << 1 << 0xFF;
        QTest::newRow("-1") << -1 << 0x7F;
        QTest::newRow("largest") << 32767 << 0x80;
        QTest::newRow("most negative, clipped") << -32768 << 0x00;
        QTest::newRow("the bias") << 132 << 0xEF;
        QTest::newRow("the clip") << -32635 << 0x00;
    }

    void encodes()
    {
        QFETCH(int, sample);
        QFETCH(int, ulaw);
        QCOMPARE(int(utils::g711::encode_ulaw(static_cast<qint16>(sample))), ulaw);
        QCOMPARE(utils::g711::encode_ulaw(samples({sample})), QByteArray(1, char(ulaw)));
    }

    void alaw_and_decoding()
    {
        QCOMPARE(int(utils::g711::encode_alaw(0)), 0xD5);
        QCOMPARE(utils::g711::encode_alaw(samples({0, 0})), QByteArray(2, char(0xD5)));
        QCOMPARE(int(utils::g711::decode_ulaw(0xFF)), 0);
        QCOMPARE(int(utils::g711::decode_alaw(0xD5)), 8);
        QCOMPARE(int(utils::g711::decode_alaw(0x55)), -8);
        QCOMPARE(utils::g711::decode_ulaw(QByteArray("\xff\x80", 2)), samples({0, 32124}));
    }

    // Every code survives decoding and encoding again; µ-law's negative zero (7F)
    // decodes to 0, which encodes as FF.
    void round_trip()
    {
        for (int b = 0; b < 256; ++b) {
            const auto byte = static_cast<quint8>(b);
            const int ulaw_back = utils::g711::encode_ulaw(utils::g711::decode_ulaw(byte));
            QCOMPARE(ulaw_back, b == 0x7F ? 0xFF : b);
            QCOMPARE(int(utils::g711::encode_alaw(utils::g711::decode_alaw(byte))), b);
        }
    }

    void whole_samples_only()
    {
        const QByteArray five("\x00\x00\x00\x00\x07", 5);
        QCOMPARE(utils::g711::encode_ulaw(five).size(), 2);
        QCOMPARE(utils::g711::encode_alaw(five).size(), 2);
        QVERIFY(utils::g711::encode_ulaw(QByteArray()).isEmpty());
    }

    void converts_to_8k_mono_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");

        QTest::newRow("48 kHz stereo") << 48000 << 2;
        QTest::newRow("44.1 kHz stereo") << 44100 << 2;
        QTest::newRow("16 kHz mono") << 16000 << 1;
        QTest::newRow("8 kHz mono") << 8000 << 1;
        QTest::newRow("11025 Hz, 3 channels") << 11025 << 3;
    }

    // A 440 Hz tone stays a 440 Hz tone of the same loudness, one second long.
    void converts_to_8k_mono()
    {
        QFETCH(int, rate);
        QFETCH(int, channels);
        const QByteArray out = utils::g711::to_8k_mono(sine(rate, channels, 440, 10000, 1.0), rate, channels);
        QCOMPARE(out.size(), 16000);
        double hz = 0;
        int peak = 0;
        measure(out, 8000, hz, peak);
        QVERIFY2(std::abs(hz - 440) <= 2, qPrintable(QString::number(hz)));
        QVERIFY2(peak >= 9500 && peak <= 10000, qPrintable(QString::number(peak)));
    }

    void channels_are_averaged()
    {
        // Left 1000, right -3000: -1000 each.
        const QByteArray out = utils::g711::to_8k_mono(samples({1000, -3000, 1000, -3000}), 8000, 2);
        QCOMPARE(out, samples({-1000, -1000}));
        QVERIFY(utils::g711::to_8k_mono(samples({1, 2, 3}), 0, 1).isEmpty());
        QVERIFY(utils::g711::to_8k_mono(samples({1, 2, 3}), 8000, 0).isEmpty());
        // A partial frame is left out.
        QCOMPARE(utils::g711::to_8k_mono(samples({4, 6, 8}), 8000, 2), samples({5}));
    }

    // Rates no recording has give nothing rather than a result of gigabytes (300 kB
    // at 1 Hz would be 2.4 GB of 8000 Hz samples); the bounds themselves convert.
    void refuses_unreal_rates()
    {
        const QByteArray pcm(300000, '\x01');
        for (int rate : {1, 2, 3999, 192001, std::numeric_limits<int>::max()})
            QVERIFY2(utils::g711::to_8k_mono(pcm, rate, 1).isEmpty(), qPrintable(QString::number(rate)));
        QCOMPARE(utils::g711::to_8k_mono(pcm, 4000, 1).size(), 600000);
        QCOMPARE(utils::g711::to_8k_mono(pcm, 192000, 2).size(), 6250);
    }
};

VELUNAR_TEST(g711_test)

#include "test_g711.moc"
