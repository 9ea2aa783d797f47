// The analytics detectors' common part: the factory and the event routing, the
// event queue, the drawing helpers and the side panels' places.
#include "core/logs/record.h"
#include "core/utils/manual_clock.h"
#include "player/asudd.h"
#include "player/morvalent.h"
#include "player/video_analytics_detector.h"
#include "support/test_support.h"
#include "va_frames.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtTest/QtTest>
#include <QtWidgets/QWidget>

#include <limits>
#include <memory>

using vatest::at;
using vatest::blank;
using vatest::json;

namespace {

using detector_ptr = std::unique_ptr<VideoAnalyticsDetector>;

QJsonObject event_at(double pts)
{
    return QJsonObject{{"PTS", pts}, {"MorvalentEvents", QJsonArray()}};
}

} // namespace

class va_factory_test : public QObject
{
    Q_OBJECT

private slots:
    // Six exact keys make their modules; any other spelling makes nothing.
    void creates_by_exact_key_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("className");
        QTest::addRow("PlateDetection") << "PlateDetection" << 0 << "PlateRecognizer";
        QTest::addRow("PlateDetectionSlow") << "PlateDetectionSlow" << 1 << "PlateRecognizerSlow";
        QTest::addRow("FaceRecognition") << "FaceRecognition" << 2 << "FaceRecognizer";
        QTest::addRow("FaceRecognitionWithDemographics")
            << "FaceRecognitionWithDemographics" << 3 << "FaceRecognizerWithDemographics";
        QTest::addRow("ASUDD") << "ASUDD" << 4 << "Asudd";
        QTest::addRow("Morvalent") << "Morvalent" << 5 << "Morvalent";
        QTest::addRow("asudd in lower case") << "asudd" << -1 << "";
        QTest::addRow("morvalent in lower case") << "morvalent" << -1 << "";
        QTest::addRow("title, not key") << "Распознавание лиц" << -1 << "";
        QTest::addRow("empty") << "" << -1 << "";
        QTest::addRow("trailing space") << "ASUDD " << -1 << "";
    }
    void creates_by_exact_key()
    {
        QFETCH(QString, key);
        QFETCH(int, type);
        QFETCH(QString, className);
        detector_ptr d(VideoAnalyticsDetector::create(key));
        if (type < 0) {
            QVERIFY(!d);
            return;
        }
        QVERIFY(d);
        QCOMPARE(int(d->type()), type);
        QCOMPARE(QString::fromLatin1(d->metaObject()->className()), className);
        // The key of the type makes the same module again.
        QCOMPARE(VideoAnalyticsDetector::moduleName(d->type(), false), key);
    }

    void names_modules_data()
    {
        QTest::addColumn<int>("module");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("title");
        QTest::addRow("0") << 0 << "PlateDetection" << "Распознавание номеров";
        QTest::addRow("1") << 1 << "PlateDetectionSlow" << "Распознавание номеров";
        QTest::addRow("2") << 2 << "FaceRecognition" << "Распознавание лиц";
        QTest::addRow("3") << 3 << "FaceRecognitionWithDemographics" << "Распознавание лиц и определение демографии";
        QTest::addRow("4") << 4 << "ASUDD" << "ASUDD";
        QTest::addRow("5") << 5 << "Morvalent" << "Нейросетевой сканер объектов";
        QTest::addRow("unknown") << 6 << "" << "";
    }
    void names_modules()
    {
        QFETCH(int, module);
        QFETCH(QString, key);
        QFETCH(QString, title);
        const auto m = VideoAnalyticsDetector::Module(module);
        QCOMPARE(VideoAnalyticsDetector::moduleName(m, false), key);
        QCOMPARE(VideoAnalyticsDetector::moduleName(m, true), title);
    }

    // The first events key that the event holds names the modules, in this order.
    void routes_by_events_key_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QStringList>("modules");
        QTest::addRow("objects and plates")
            << QStringList{"PlateDetectionEvents", "MorvalentEvents"} << QStringList{"Morvalent"};
        QTest::addRow("plates") << QStringList{"PlateDetectionEvents"}
                                << QStringList{"PlateDetection", "PlateDetectionSlow"};
        QTest::addRow("faces and traffic") << QStringList{"ASUDDEvents", "FaceRecognitionEvents"}
                                           << QStringList{"FaceRecognition", "FaceRecognitionWithDemographics"};
        QTest::addRow("traffic") << QStringList{"ASUDDEvents"} << QStringList{"ASUDD"};
        QTest::addRow("none") << QStringList{"PTS", "Events"} << QStringList();
    }
    void routes_by_events_key()
    {
        QFETCH(QStringList, keys);
        QFETCH(QStringList, modules);
        QJsonObject event;
        for (const QString& k : keys)
            event.insert(k, QJsonArray());
        QCOMPARE(VideoAnalyticsDetector::modulesForEvent(event), modules);
    }

    void orders_widgets()
    {
        using M = VideoAnalyticsDetector;
        QCOMPARE(M::widgetOrder(),
                 (QList<M::Module>{M::FaceRecognition, M::FaceRecognitionWithDemographics, M::PlateDetection,
                                   M::PlateDetectionSlow}));
    }
};

class va_queue_test : public QObject
{
    Q_OBJECT

private slots:
    void keeps_the_newest_thousand()
    {
        Morvalent d;
        for (int i = 0; i <= VideoAnalyticsDetector::max_events; ++i)
            d.addEvent(event_at(i));
        QCOMPARE(d.queued(), VideoAnalyticsDetector::max_events);
        QCOMPARE(d.takeEvent(0, false).value("PTS").toInt(), 1);
    }

    // Large events that never fall due: the queue keeps at most max_queued_bytes of
    // them, dropping the oldest with a warning that names how many; taking events
    // gives their bytes back.
    void bounded_by_bytes()
    {
        const qint64 mark = testsupport::journal_mark();
        Morvalent d;
        const QString pad(1024 * 1024, QLatin1Char('x'));
        const auto big = [&pad](double pts) {
            return QJsonObject{{"PTS", pts}, {"MorvalentEvents", QJsonArray()}, {"Pad", pad}};
        };
        const qint64 each = QJsonDocument(big(1e15)).toJson(QJsonDocument::Compact).size();
        const int fitting = static_cast<int>(VideoAnalyticsDetector::max_queued_bytes / each);
        for (int i = 0; i < fitting + 3; ++i)
            d.addEvent(big(1e15 + i));
        QCOMPARE(d.queued(), fitting);
        QCOMPARE(d.queuedBytes(), fitting * each);
        QCOMPARE(d.takeEvent(0, false).value("PTS").toDouble(), 1e15 + 3);
        QCOMPARE(d.queuedBytes(), (fitting - 1) * each);
        QCOMPARE(d.takeEventsUpTo(2e15).size(), fitting - 1);
        QCOMPARE(d.queuedBytes(), qint64(0));

        QStringList warnings;
        for (const logs::record& r : testsupport::journal_records_since(mark, logs::category::analytics)) {
            if (r.level == logs::message_level::warning)
                warnings << r.lines.join('\n') + QStringLiteral(" x%1").arg(r.repeats + 1);
        }
        QCOMPARE(warnings, QStringList{QStringLiteral("Event queue over %1 bytes: 1 oldest events dropped x3")
                                           .arg(VideoAnalyticsDetector::max_queued_bytes)});
    }

    void notes_the_time_of_the_last_event()
    {
        // Without an event, the boxes of the current one go after the lifetime:
        // the time of the last event comes from the handed-in clock.
        utils::manual_clock clock;
        Morvalent d;
        d.setClock(&clock);
        d.addEvent(json(R"({"PTS": 0, "MorvalentEvents": [{"ClassName": "car", "Rect": [0.1, 0.1, 0.5, 0.5]}]})"));
        cv::Mat frame = blank(100, 100);
        d.processFrame(frame, {});
        clock.advance(Morvalent::event_lifetime_ms);
        cv::Mat second = blank(100, 100);
        d.processFrame(second, {});
        QCOMPARE(at(second, 10, 30), QColor(255, 0, 0));
        clock.advance(1);
        d.processFrame(second, {}); // the last one with boxes
        cv::Mat third = blank(100, 100);
        d.processFrame(third, {});
        QVERIFY(vatest::same(third, blank(100, 100)));
    }

    // An event is due when the frame's pts reaches its "PTS" / 1000.
    void takes_due_events_data()
    {
        QTest::addColumn<QList<double>>("queued");
        QTest::addColumn<double>("pts");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QList<double>>("taken");
        QTest::addColumn<QList<double>>("left");
        using L = QList<double>;
        QTest::addRow("sync: the last of the due run") << L{1000, 2000, 5000} << 3.0 << "sync" << L{2000} << L{5000};
        QTest::addRow("sync: none due") << L{1000, 2000, 5000} << 0.5 << "sync" << L{} << L{1000, 2000, 5000};
        QTest::addRow("sync: skips one not due") << L{9000, 1000, 2000} << 3.0 << "sync" << L{2000} << L{};
        QTest::addRow("sync: the run ends at one not due")
            << L{1000, 9000, 2000} << 3.0 << "sync" << L{1000} << L{9000, 2000};
        QTest::addRow("sync: due at equality") << L{3000} << 3.0 << "sync" << L{3000} << L{};
        QTest::addRow("sync: no PTS reads as 0") << L{-1} << 0.0 << "sync" << L{-1} << L{};
        QTest::addRow("no sync: the oldest, not due") << L{5000, 1000} << 0.5 << "oldest" << L{5000} << L{1000};
        QTest::addRow("no sync: empty queue") << L{} << 0.5 << "oldest" << L{} << L{};
        QTest::addRow("up to: the due head") << L{1000, 2000, 5000} << 3.0 << "up to" << L{1000, 2000} << L{5000};
        QTest::addRow("up to: stops at the first not due")
            << L{9000, 1000, 2000} << 3.0 << "up to" << L{} << L{9000, 1000, 2000};
    }
    void takes_due_events()
    {
        QFETCH(QList<double>, queued);
        QFETCH(double, pts);
        QFETCH(QString, how);
        QFETCH(QList<double>, taken);
        QFETCH(QList<double>, left);
        Morvalent d;
        for (double p : queued) {
            QJsonObject e{{"MorvalentEvents", QJsonArray()}, {"n", p}};
            if (p >= 0)
                e.insert("PTS", p);
            d.addEvent(e);
        }
        QList<QJsonObject> got;
        if (how == "up to") {
            got = d.takeEventsUpTo(pts);
        } else {
            const QJsonObject e = d.takeEvent(pts, how == "sync");
            if (!e.isEmpty())
                got << e;
        }
        QList<double> ns;
        for (const QJsonObject& e : got)
            ns << e.value("n").toDouble();
        QCOMPARE(ns, taken);
        QList<double> rest;
        for (QJsonObject e = d.takeEvent(0, false); !e.isEmpty(); e = d.takeEvent(0, false))
            rest << e.value("n").toDouble();
        QCOMPARE(rest, left);
    }
};

class va_drawing_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::isolate_user_folders(); }

    // A box is two pixels thick, around its corners, in its colour.
    void draws_a_box()
    {
        Morvalent d;
        cv::Mat frame = blank(200, 100);
        d.drawBox(frame, cv::Point(20, 10), cv::Point(80, 60), QColor(10, 20, 30), {});
        for (const QPoint& p : {QPoint(20, 30), QPoint(80, 30), QPoint(50, 10), QPoint(50, 60), QPoint(21, 30)})
            QCOMPARE(at(frame, p.x(), p.y()), QColor(10, 20, 30));
        for (const QPoint& p : {QPoint(50, 30), QPoint(17, 30), QPoint(83, 30), QPoint(50, 63)})
            QCOMPARE(at(frame, p.x(), p.y()), QColor(128, 128, 128));
    }

    // The caption goes two rows below the box, or flush with the last row when it
    // would pass it: a column of its left margin is darkened over its height only.
    void places_the_caption_data()
    {
        QTest::addColumn<int>("bottom");
        QTest::addColumn<bool>("flush");
        QTest::addRow("below the box") << 50 << false;
        QTest::addRow("near the last row") << 190 << true;
    }
    void places_the_caption()
    {
        QFETCH(int, bottom);
        QFETCH(bool, flush);
        Morvalent d;
        const cv::Mat clean = blank(400, 200, 200, 200, 200);
        cv::Mat frame = clean.clone();
        d.drawBox(frame, cv::Point(10, bottom - 40), cv::Point(100, bottom), QColor(255, 0, 0), {"Человек"});
        // Column 12 lies in the caption's margin, right of the box's left line.
        QList<int> rows;
        for (int y = bottom + 2; y < frame.rows; ++y) {
            if (at(frame, 12, y) != at(clean, 12, y))
                rows << y;
        }
        // Measured from the caption drawn in the open, below a box at the top.
        cv::Mat open = clean.clone();
        d.drawBox(open, cv::Point(10, 0), cv::Point(100, 8), QColor(255, 0, 0), {"Человек"});
        int height = 0;
        while (at(open, 12, 10 + height) != at(clean, 12, 10 + height))
            ++height;
        QVERIFY(height > 8 && height < 60);
        // Black at alpha 127 over 200: int(200 × (1 − 127/255)).
        QCOMPARE(at(open, 12, 10), QColor(100, 100, 100));
        if (!flush) {
            QCOMPARE(rows.first(), bottom + 2);
            QCOMPARE(rows.size(), height);
        } else {
            QCOMPARE(rows.last(), frame.rows - 1);
            int top = frame.rows - 1;
            while (at(frame, 12, top - 1) != at(clean, 12, top - 1))
                --top;
            QCOMPARE(top, frame.rows - height);
        }
        // Left of a box beyond the left edge, the caption starts at column 0.
        cv::Mat left = clean.clone();
        d.drawBox(left, cv::Point(-50, 0), cv::Point(100, 8), QColor(255, 0, 0), {"Человек"});
        QCOMPARE(at(left, 0, 10), QColor(100, 100, 100));
        QCOMPARE(at(left, 2, 10), QColor(100, 100, 100));
    }

    // The first configured kind of zone is drawn in yellow; a bad value draws nothing.
    void draws_zones_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QList<QPoint>>("yellow");
        QTest::addColumn<QList<QPoint>>("untouched");
        // 200 × 100: [10, 10] → (20, 10), [50, 10] → (100, 10), [50, 50] → (100, 50).
        const QString zones = R"("Zones": [{"ID": 1, "Coordinates": [[10, 10], [50, 10], [50, 50]]}, {"ID": 2}])";
        const QString roi = R"("ROI.x": 60, "ROI.y": 60, "ROI.width": 20, "ROI.height": 20)";
        const QList<QPoint> zone_points{QPoint(60, 10), QPoint(100, 30), QPoint(60, 30)};
        const QList<QPoint> roi_points{QPoint(140, 60), QPoint(120, 70), QPoint(160, 70), QPoint(140, 80)};
        QTest::addRow("Zones") << "{" + zones + "}" << zone_points << QList<QPoint>{QPoint(60, 20)};
        QTest::addRow("Zones before the ROI keys") << "{" + zones + ", " + roi + "}" << zone_points << roi_points;
        QTest::addRow("Zone") << R"({"Zone": [[10, 10], [50, 10], [50, 50]]})" << zone_points << roi_points;
        QTest::addRow("ROI keys") << "{" + roi + "}" << roi_points << QList<QPoint>{QPoint(140, 70)};
        QTest::addRow("PlateModule Zone") << R"({"PlateModule": {"Zone": [[10, 10], [50, 10], [50, 50]]}})"
                                          << zone_points << QList<QPoint>();
        QTest::addRow("three ROI keys") << R"({"ROI.x": 60, "ROI.y": 60, "ROI.width": 20})" << QList<QPoint>()
                                        << roi_points;
        QTest::addRow("ROI value as text") << R"({"ROI.x": "60", "ROI.y": 60, "ROI.width": 20, "ROI.height": 20})"
                                           << QList<QPoint>() << roi_points;
        QTest::addRow("a point of three numbers") << R"({"Zone": [[10, 10], [50, 10, 3], [50, 50]]})"
                                                  << QList<QPoint>() << zone_points;
        QTest::addRow("a point far outside") << R"({"Zone": [[10, 10], [1e300, 10], [50, 50]]})"
                                             << QList<QPoint>() << zone_points;
        QTest::addRow("ROI far outside") << R"({"ROI.x": 60, "ROI.y": 60, "ROI.width": 1e7, "ROI.height": 20})"
                                         << QList<QPoint>() << roi_points;
        QTest::addRow("Zones not an array, Zone ignored") << R"({"Zones": 5, "Zone": [[10, 10], [50, 10], [50, 50]]})"
                                                          << QList<QPoint>() << zone_points;
    }
    void draws_zones()
    {
        QFETCH(QString, settings);
        QFETCH(QList<QPoint>, yellow);
        QFETCH(QList<QPoint>, untouched);
        Morvalent d;
        const QJsonObject s = QJsonDocument::fromJson(settings.toUtf8()).object();
        QVERIFY(!s.isEmpty());
        d.setSettings(s);
        cv::Mat frame = blank(200, 100);
        d.drawZones(frame);
        for (const QPoint& p : yellow)
            QCOMPARE(at(frame, p.x(), p.y()), QColor(255, 255, 0));
        for (const QPoint& p : untouched)
            QCOMPARE(at(frame, p.x(), p.y()), QColor(128, 128, 128));
        if (yellow.isEmpty())
            QVERIFY(vatest::same(frame, blank(200, 100)));
    }

    // Outside numbers become pixels only when finite and within a million.
    void bounds_coordinates_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("pixel");
        QTest::addRow("inside") << 12.9 << true << 12;
        QTest::addRow("negative") << -7.5 << true << -7;
        QTest::addRow("a million") << 1e6 << true << 1000000;
        QTest::addRow("past a million") << 1e6 + 1 << false << 0;
        QTest::addRow("far below") << -1e12 << false << 0;
        QTest::addRow("infinite") << std::numeric_limits<double>::infinity() << false << 0;
        QTest::addRow("not a number") << std::numeric_limits<double>::quiet_NaN() << false << 0;
    }
    void bounds_coordinates()
    {
        QFETCH(double, value);
        QFETCH(bool, accepted);
        QFETCH(int, pixel);
        int out = 0;
        QCOMPARE(VideoAnalyticsDetector::toPixel(value, &out), accepted);
        if (accepted)
            QCOMPARE(out, pixel);
    }

    // Side panels line up from the left, ten pixels apart; no parent, no panel.
    void lines_up_panels()
    {
        QWidget parent;
        parent.resize(1000, 400);
        detector_ptr faces(VideoAnalyticsDetector::create("FaceRecognition"));
        detector_ptr plates(VideoAnalyticsDetector::create("PlateDetection"));
        detector_ptr objects(VideoAnalyticsDetector::create("Morvalent"));
        faces->createWidget(&parent);
        plates->createWidget(&parent);
        objects->createWidget(&parent);
        QCOMPARE(faces->widget()->geometry().x(), 0);
        QCOMPARE(faces->widget()->width(), 250);
        QCOMPARE(plates->widget()->geometry().x(), 260);
        QCOMPARE(plates->widget()->width(), 150);
        QCOMPARE(objects->widget()->geometry().x(), 420);
        QCOMPARE(objects->widget()->size(), QSize(400, 60));
        for (QFrame* f : {faces->widget(), plates->widget(), objects->widget()}) {
            QCOMPARE(f->objectName(), QStringLiteral("va-frame"));
            QCOMPARE(f->parentWidget(), &parent);
            QCOMPARE(f->styleSheet(),
                     QStringLiteral("QFrame#va-frame {border-radius: 5px; background-color: rgba(0, 0, 0, 0.5);}"));
        }
        // The panel belongs to its parent: once it is gone, widget() is null and a
        // refresh does nothing.
        delete plates->widget();
        QVERIFY(!plates->widget());
        plates->updateFrame();

        detector_ptr orphan(VideoAnalyticsDetector::create("ASUDD"));
        orphan->createWidget(nullptr);
        QVERIFY(!orphan->widget());
        orphan->updateFrame();
    }
};

VELUNAR_TEST(va_factory_test)
VELUNAR_TEST(va_queue_test)
VELUNAR_TEST(va_drawing_test)
#include "test_va_detectors.moc"
