// The stubs through which the application module calls FFmpeg and OpenCV: this test
// links the same stubs and neither library, as the module does, so the libraries
// load at the first call here as they do there.
#include "core/logs/journal.h"
#include "core/logs/log_routing.h"
#include "core/utils/ffmpeg_loading.h"
#include "support/test_support.h"

#include <QtCore/QFile>
#include <QtTest/QtTest>

#include <atomic>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/mathematics.h>
#include <libswscale/swscale.h>
}

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace {

bool mapped(const char* library)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

} // namespace

class deferred_libraries_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        logs::journal::instance()->set_stdout_enabled(false);
        // As the module's entry does: FFmpeg's log route waits for FFmpeg.
        utils::ffmpeg_loading::load_on_first_use();
        logs::install_log_routing();
    }

    void cleanupTestCase() { qInstallMessageHandler(nullptr); }

    // Nothing of them is there before the first call. Threads that make their first
    // calls at once load them once; every call gets its arguments as given (four of
    // sws_getContext's ten on the stack, av_rescale_q's rationals in registers), and
    // the log route is in place for the lines of the very first call.
    void first_calls_from_threads_load_once()
    {
        for (const char* library : {"libavutil", "libavcodec", "libavformat", "libswscale", "libopencv_core"})
            QVERIFY2(!mapped(library), library);

        const qint64 before = testsupport::last_journal_id();
        constexpr int count = 8;
        std::atomic<int> waiting{count};
        std::vector<int> refused(count, 0);
        std::vector<int> made(count, 0);
        std::vector<long long> rescaled(count, 0);
        std::vector<std::thread> threads;
        for (int index = 0; index < count; ++index) {
            threads.emplace_back([&, index] {
                --waiting;
                while (waiting.load() > 0)
                    std::this_thread::yield();
                // An invalid size: FFmpeg refuses it and says why through its log.
                refused[index] = sws_getContext(0, 0, AV_PIX_FMT_YUV420P, 32, 24, AV_PIX_FMT_RGB24,
                                                SWS_BILINEAR, nullptr, nullptr, nullptr) == nullptr;
                SwsContext* scaler = sws_getContext(64, 48, AV_PIX_FMT_YUV420P, 32, 24, AV_PIX_FMT_RGB24,
                                                    SWS_BILINEAR, nullptr, nullptr, nullptr);
                made[index] = scaler != nullptr;
                sws_freeContext(scaler);
                rescaled[index] = av_rescale_q(1000 + index, AVRational{1, 1000}, AVRational{1, 90000});
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        for (int index = 0; index < count; ++index) {
            QVERIFY(refused[index]);
            QVERIFY(made[index]);
            QCOMPARE(rescaled[index], 90LL * (1000 + index));
        }
        QVERIFY(mapped("libswscale"));
        QVERIFY(mapped("libavcodec"));

        // Every thread's refusal is in the journal (repeats folded into one record).
        qint64 refusals = 0;
        for (const logs::record& line : testsupport::journal_records_since(before, logs::category::ffmpeg)) {
            if (line.lines.join(QLatin1Char(' ')).contains(QLatin1String("0x0")))
                refusals += 1 + line.repeats;
        }
        QCOMPARE(refusals, qint64(count));
    }

    // OpenCV's functions through the same stubs: a rectangle drawn into our buffer.
    void opencv_draws()
    {
        unsigned char pixels[4 * 4 * 3] = {};
        {
            cv::Mat image(4, 4, CV_8UC3, pixels, 4 * 3);
            cv::rectangle(image, cv::Point(1, 1), cv::Point(2, 2), cv::Scalar(10, 20, 30), cv::FILLED);
        }
        QCOMPARE(int(pixels[0]), 0);
        const int inside = (1 * 4 + 1) * 3;
        QCOMPARE(int(pixels[inside]), 10);
        QCOMPARE(int(pixels[inside + 1]), 20);
        QCOMPARE(int(pixels[inside + 2]), 30);
        QVERIFY(mapped("libopencv_imgproc"));
    }
};

QTEST_GUILESS_MAIN(deferred_libraries_test)
#include "test_deferred_libraries.moc"
