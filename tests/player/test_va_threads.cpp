// The analytics modules with their frames drawn on one thread while the GUI
// thread feeds events, refreshes the side panels and runs the timers, as a live
// player does. Built also with ThreadSanitizer, which must report nothing.
#include "core/utils/manual_clock.h"
#include "player/video_analytics_detector.h"
#include "support/test_support.h"
#include "va_frames.h"

#include <QtCore/QJsonArray>
#include <QtTest/QtTest>
#include <QtWidgets/QWidget>

#include <atomic>
#include <memory>
#include <thread>

class va_threads_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::isolate_user_folders(); }

    void draws_while_the_panel_refreshes_data()
    {
        QTest::addColumn<QString>("module");
        QTest::addColumn<QString>("event");
        QTest::addRow("objects") << "Morvalent"
                                 << R"({"MorvalentEvents": [{"ClassName": "person", "Rect": [0.1, 0.1, 0.2, 0.2]},
                                       {"ClassName": "car", "Rect": [0.5, 0.5, 0.2, 0.2]}]})";
        QTest::addRow("faces") << "FaceRecognition"
                               << R"({"FaceRecognitionEvents": [{"TrackOnly": 1, "Face": [10, 10, 20, 20]},
                                     {"TrackOnly": 0, "Gender": "M", "Age": 30}]})";
        QTest::addRow("plates") << "PlateDetection"
                                << R"({"PlateDetectionEvents": [{"Plate": [10, 10, 10, 5], "Number": "A%1"}]})";
        QTest::addRow("traffic") << "ASUDD"
                                 << R"({"ASUDDEvents": [{"Plate": "A%1BC77", "Type": "car", "Rect": [10, 10, 20, 20]}],
                                       "Tracks": [{"ID": "%1", "LastRect": [50, 50, 10, 10]}]})";
    }
    void draws_while_the_panel_refreshes()
    {
        QFETCH(QString, module);
        QFETCH(QString, event);
        utils::manual_clock clock;
        QWidget parent;
        parent.resize(800, 400);
        std::unique_ptr<VideoAnalyticsDetector> d(VideoAnalyticsDetector::create(module));
        QVERIFY(d);
        d->setClock(&clock);
        d->setSettings(vatest::json(R"({"Zone": [[50, 50], [90, 50], [90, 90]]})"));
        d->createWidget(&parent);

        constexpr int frames = 1000;
        std::atomic<int> drawn{0};
        std::atomic<int> pts{0};
        std::thread video([&] {
            cv::Mat frame = vatest::blank(320, 180);
            for (int i = 0; i < frames; ++i) {
                VideoAnalyticsDetector::FrameInfo info;
                info.pts = pts.load();
                d->processFrame(frame, info);
                ++drawn;
            }
        });
        int n = 0;
        while (drawn.load() < frames) {
            QJsonObject e = vatest::json(QString(event).replace("%1", QString::number(n % 40)).toUtf8().constData());
            e.insert("PTS", n * 40);
            d->addEvent(e);
            pts = n / 25;
            d->updateFrame();
            // Now and then past the plate buffer's minute, so that its purge forgets plates.
            clock.advance(n % 20 == 19 ? 61000 : 40);
            ++n;
        }
        video.join();
        d->updateFrame();
        QVERIFY(n > 0);
    }
};

VELUNAR_TEST(va_threads_test)
#include "test_va_threads.moc"
