// The analytics modules: objects (Morvalent), faces, plates and traffic (Asudd with
// its plate buffer), each drawing on frames and filling its side panel.
#include "core/logs/record.h"
#include "core/utils/manual_clock.h"
#include "core/utils/text_format.h"
#include "player/asudd.h"
#include "player/face_recognizer.h"
#include "player/face_recognizer_with_demographics.h"
#include "player/morvalent.h"
#include "player/plate_buffer.h"
#include "player/plate_recognizer.h"
#include "player/plate_recognizer_slow.h"
#include "support/rich_text_scan.h"
#include "support/test_support.h"
#include "va_frames.h"

#include <QtCore/QBuffer>
#include <QtCore/QJsonArray>
#include <QtGui/QImage>
#include <QtTest/QtTest>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

using vatest::at;
using vatest::blank;
using vatest::json;

namespace {

QJsonObject parse(const QString& text)
{
    const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
    if (o.isEmpty())
        qWarning("not a JSON object: %s", qPrintable(text));
    return o;
}

// The widgets of a side-panel list, top first.
QList<QWidget*> entries(QFrame* panel)
{
    QList<QWidget*> out;
    QLayout* layout = panel->layout();
    for (int i = 0; layout && i < layout->count(); ++i) {
        if (QWidget* w = layout->itemAt(i)->widget())
            out << w;
    }
    return out;
}

QString label_text(QWidget* entry, const QString& name)
{
    auto* label = entry->findChild<QLabel*>(name);
    return label ? label->text() : QStringLiteral("<none>");
}

QStringList label_texts(QFrame* panel)
{
    QStringList out;
    for (QLabel* l : panel->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        out << l->text();
    return out;
}

QString jpeg_base64(const QSize& size, int padding = 0)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    // Bytes after the end of the picture, which a JPEG reader passes over.
    bytes.append(QByteArray(padding, '\0'));
    return QString::fromLatin1(bytes.toBase64());
}

// How many "display event pts" records, repeats included, came since the mark.
int display_records(qint64 since)
{
    int n = 0;
    for (const logs::record& r : testsupport::journal_records_since(since, logs::category::analytics)) {
        if (r.lines.value(0).startsWith(QLatin1String("display event pts")))
            n += static_cast<int>(r.repeats) + 1;
    }
    return n;
}

// The warnings since the mark, one text per record.
QStringList analytics_warnings(qint64 since)
{
    QStringList out;
    for (const logs::record& r : testsupport::journal_records_since(since, logs::category::analytics)) {
        if (r.level == logs::message_level::warning)
            out << r.lines.join(QLatin1Char('\n'));
    }
    return out;
}

} // namespace

class va_morvalent_test : public QObject
{
    Q_OBJECT

    utils::manual_clock clock;

private slots:
    void initTestCase() { testsupport::isolate_user_folders(); }

    // A fraction rect on the frame; persons count and are green unless outside
    // every configured zone; a sofa is red and counted nowhere.
    void boxes_and_counts_data()
    {
        QTest::addColumn<bool>("zones");
        QTest::addColumn<int>("persons");
        QTest::addRow("with zones") << true << 1;
        QTest::addRow("without zones") << false << 2;
    }
    void boxes_and_counts()
    {
        QFETCH(bool, zones);
        QFETCH(int, persons);
        QWidget parent;
        parent.resize(800, 600);
        Morvalent d;
        d.setClock(&clock);
        if (zones)
            d.setSettings(json(R"({"Zones": [{"ID": 1, "Coordinates": [[0, 0], [5, 0], [5, 5]]}]})"));
        d.createWidget(&parent);
        d.addEvent(json(R"({"PTS": 1000, "MorvalentEvents": [
            {"ClassName": "person", "Rect": [0.1, 0.2, 0.3, 0.4], "ZoneIDs": []},
            {"ClassName": "person", "Rect": [0.5, 0.1, 0.1, 0.1]},
            {"ClassName": "sofa", "Rect": [0.75, 0.75, 0.125, 0.125], "ZoneIDs": [1]},
            {"ClassName": "car", "Rect": [0.7, 0.1]},
            {"ClassName": "bus"},
            {"Rect": [0.7, 0.1, 0.1, 0.1]}]})"));
        cv::Mat frame = blank(1000, 500);
        QCOMPARE(d.processFrame(frame, {7, 0, 0, 1.0, 0.5, 0, 0}), 0);
        // Not due yet at pts 0.5: nothing drawn but the zones.
        QCOMPARE(at(frame, 100, 200), QColor(128, 128, 128));
        QCOMPARE(d.processFrame(frame, {7, 0, 0, 1.0, 1.0, 0, 0}), 0);

        // (0.1, 0.2, 0.3, 0.4) on 1000 × 500: from (100, 100) to (400, 300).
        const QColor outside = zones ? QColor(255, 0, 0) : QColor(0, 255, 0);
        for (const QPoint& p : {QPoint(100, 200), QPoint(400, 200), QPoint(250, 100), QPoint(250, 300)})
            QCOMPARE(at(frame, p.x(), p.y()), outside);
        QCOMPARE(at(frame, 250, 200), QColor(128, 128, 128));
        QCOMPARE(at(frame, 500, 70), QColor(0, 255, 0));
        QCOMPARE(at(frame, 750, 390), QColor(255, 0, 0));

        // The same picture drawn by hand: zones, then each box with its caption.
        cv::Mat expected = blank(1000, 500);
        Morvalent painter;
        painter.setSettings(zones ? json(R"({"Zones": [{"ID": 1, "Coordinates": [[0, 0], [5, 0], [5, 5]]}]})")
                                  : QJsonObject());
        painter.drawZones(expected);
        painter.drawBox(expected, cv::Point(100, 100), cv::Point(400, 300), outside, {"Человек"});
        painter.drawBox(expected, cv::Point(500, 50), cv::Point(600, 100), QColor(0, 255, 0), {"Человек"});
        painter.drawBox(expected, cv::Point(750, 375), cv::Point(875, 437), QColor(255, 0, 0), {"Диван"});
        QVERIFY(vatest::same(frame, expected));

        d.updateFrame();
        QCOMPARE(label_texts(d.widget()),
                 (QStringList{QStringLiteral("Люди\n%1").arg(persons), "Автомобили\n1", "Мотоциклы\n0", "Автобусы\n0",
                              "Грузовики\n0"}));
        QCOMPARE(d.widget()->size(), QSize(400, 60));
    }

    // An empty list keeps the counters of the event before; without events for
    // more than two seconds the boxes go and the counters fall to 0.
    void keeps_then_forgets()
    {
        QWidget parent;
        Morvalent d;
        d.setClock(&clock);
        d.createWidget(&parent);
        d.addEvent(json(R"({"PTS": 0, "MorvalentEvents": [
            {"ClassName": "truck", "Rect": [0.1, 0.1, 0.2, 0.2]}, {"ClassName": "motorbike", "Rect": [0.5, 0.5, 0.2, 0.2]},
            {"ClassName": "truck", "Rect": [0.1, 0.5, 0.2, 0.2]}]})"));
        cv::Mat frame = blank(100, 100);
        d.processFrame(frame, {});
        d.updateFrame();
        const QStringList counted{"Люди\n0", "Автомобили\n0", "Мотоциклы\n1", "Автобусы\n0", "Грузовики\n2"};
        QCOMPARE(label_texts(d.widget()), counted);

        d.addEvent(json(R"({"PTS": 0, "MorvalentEvents": []})"));
        frame = blank(100, 100);
        d.processFrame(frame, {});
        d.updateFrame();
        QCOMPARE(label_texts(d.widget()), counted);

        clock.advance(2100);
        d.processFrame(frame, {});
        frame = blank(100, 100);
        d.processFrame(frame, {});
        QVERIFY(vatest::same(frame, blank(100, 100)));
        d.updateFrame();
        QCOMPARE(label_texts(d.widget()),
                 (QStringList{"Люди\n0", "Автомобили\n0", "Мотоциклы\n0", "Автобусы\n0", "Грузовики\n0"}));
    }

    // A rect far outside the frame (or past any pixel) is counted, not drawn.
    void counts_but_skips_far_rects()
    {
        QWidget parent;
        Morvalent d;
        d.setClock(&clock);
        d.createWidget(&parent);
        d.addEvent(json(R"({"PTS": 0, "MorvalentEvents": [{"ClassName": "bus", "Rect": [1e300, 0.1, 0.2, 0.2]},
            {"ClassName": "bus", "Rect": [0.1, -2000, 0.2, 0.2]}, {"ClassName": "bus", "Rect": [0.1, 0.1, "0.2", 0.2]}]})"));
        cv::Mat frame = blank(1000, 1000);
        d.processFrame(frame, {});
        QVERIFY(vatest::same(frame, blank(1000, 1000)));
        d.updateFrame();
        QCOMPARE(label_texts(d.widget()).at(3), QStringLiteral("Автобусы\n3"));
    }

    // An unknown class gets an empty caption box.
    void titles_classes()
    {
        QCOMPARE(Morvalent::classTitle("chair"), QStringLiteral("Стул"));
        QCOMPARE(Morvalent::classTitle("Person"), QString());
        Morvalent d;
        d.setClock(&clock);
        d.addEvent(json(R"({"PTS": 0, "MorvalentEvents": [{"ClassName": "dog", "Rect": [0.1, 0.1, 0.2, 0.2]}]})"));
        cv::Mat frame = blank(200, 200);
        d.processFrame(frame, {});
        cv::Mat expected = blank(200, 200);
        d.drawBox(expected, cv::Point(20, 20), cv::Point(60, 60), QColor(255, 0, 0), {QString()});
        QVERIFY(vatest::same(frame, expected));
        cv::Mat bare = blank(200, 200);
        d.drawBox(bare, cv::Point(20, 20), cv::Point(60, 60), QColor(255, 0, 0), {});
        QVERIFY(!vatest::same(frame, bare));
    }
};

class va_faces_test : public QObject
{
    Q_OBJECT

    utils::manual_clock clock;

    static QJsonObject face_event(double pts, const QString& entry)
    {
        return parse(QStringLiteral(R"({"PTS": %1, "FaceRecognitionEvents": [%2]})").arg(pts).arg(entry));
    }

private slots:
    void initTestCase() { testsupport::isolate_user_folders(); }

    // "TrackOnly" other than 0 is boxed, 0 (and a value not a number) listed, none
    // neither.
    void boxes_or_lists_data()
    {
        QTest::addColumn<QString>("trackOnly");
        QTest::addColumn<bool>("boxed");
        QTest::addColumn<bool>("listed");
        QTest::addRow("1") << R"("TrackOnly": 1,)" << true << false;
        QTest::addRow("0") << R"("TrackOnly": 0,)" << false << true;
        QTest::addRow("true") << R"("TrackOnly": true,)" << false << true;
        QTest::addRow("text") << R"("TrackOnly": "1",)" << false << true;
        QTest::addRow("missing") << "" << false << false;
    }
    void boxes_or_lists()
    {
        QFETCH(QString, trackOnly);
        QFETCH(bool, boxed);
        QFETCH(bool, listed);
        QWidget parent;
        parent.resize(600, 400);
        FaceRecognizer d;
        d.setClock(&clock);
        d.createWidget(&parent);
        d.addEvent(face_event(2000, "{" + trackOnly + R"("Face": [10, 20, 30, 40]})"));
        cv::Mat frame = blank(200, 100);
        QCOMPARE(d.processFrame(frame, {5, 0, 0, 1.0, 1.9, 0, 0}), 0);
        QCOMPARE(d.processFrame(frame, {5, 0, 0, 1.0, 2.0, 0, 0}), 35);
        cv::Mat expected = blank(200, 100);
        if (boxed)
            d.drawBox(expected, cv::Point(20, 20), cv::Point(80, 60), QColor(0, 200, 0), {});
        QVERIFY(vatest::same(frame, expected));
        QCOMPARE(at(frame, 20, 40), boxed ? QColor(0, 200, 0) : QColor(128, 128, 128));
        d.updateFrame();
        QCOMPARE(d.widget()->findChildren<QWidget*>("face-item").size(), listed ? 1 : 0);
        // Listed once: the next refresh adds nothing.
        d.updateFrame();
        QCOMPARE(d.widget()->findChildren<QWidget*>("face-item").size(), listed ? 1 : 0);
        // No due event: nothing drawn, 0.
        cv::Mat next = blank(200, 100);
        QCOMPARE(d.processFrame(next, {5, 0, 0, 1.0, 3.0, 0, 0}), 0);
        QVERIFY(vatest::same(next, blank(200, 100)));
    }

    // The entry's labels and its frame colour.
    void fills_an_entry_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("gender");
        QTest::addColumn<QString>("age");
        QTest::addColumn<QString>("person");
        QTest::addColumn<QString>("colour");
        const QString none = QStringLiteral("<none>");
        QTest::addRow("male, known") << R"("Gender": "M", "Age": 41, "Persons": [{"ID": 3}, {"Name": "Пётр"}])"
                                     << "Пол: мужской" << "Возраст: 41" << "Пётр" << "#00ff00";
        QTest::addRow("lower-case m") << R"("Gender": "m")" << "Пол: женский" << none << "Неизвестный" << "#ff0000";
        QTest::addRow("persons without names") << R"("Persons": [{"ID": 3}])" << none << none << none << "#00ff00";
        QTest::addRow("bare") << "" << none << none << "Неизвестный" << "#ff0000";
        // A name from the server holding tables nested 5 000 deep: shown as written, cut
        // as the tree cuts names.
        const QString hostile = testsupport::nested_tables(QStringLiteral("Пётр"));
        QTest::addRow("hostile name") << QStringLiteral(R"("Persons": [{"Name": "%1"}])").arg(hostile) << none << none
                                      << utils::shown_name(hostile) << "#00ff00";
    }
    void fills_an_entry()
    {
        QFETCH(QString, entry);
        QFETCH(QString, gender);
        QFETCH(QString, age);
        QFETCH(QString, person);
        QFETCH(QString, colour);
        QWidget parent;
        parent.resize(600, 400);
        FaceRecognizerWithDemographics d;
        QCOMPARE(int(d.type()), 3);
        d.setClock(&clock);
        d.createWidget(&parent);
        d.addEvent(face_event(0, R"({"TrackOnly": 0)" + (entry.isEmpty() ? QString() : ", " + entry) + "}"));
        cv::Mat frame = blank(100, 100);
        d.processFrame(frame, {});
        d.updateFrame();
        const QList<QWidget*> listed = entries(d.widget());
        QCOMPARE(listed.size(), 1);
        QWidget* item = listed.first();
        QCOMPARE(item->objectName(), QStringLiteral("face-item"));
        QCOMPARE(item->styleSheet(),
                 QStringLiteral("QWidget#face-item {border: 0px solid %1; background-color: rgba(0, 0, 0, 0.0);}")
                     .arg(colour));
        QCOMPARE(item->size(), QSize(230, 110));
        QCOMPARE(label_text(item, "time-label"), clock.now().toString("HH:mm:ss dd.MM.yyyy"));
        QCOMPARE(label_text(item, "gender-label"), gender);
        QCOMPARE(label_text(item, "age-label"), age);
        QCOMPARE(label_text(item, "person-label"), person);
        QCOMPARE(testsupport::rich_outside_texts(QStringLiteral("<table>"), {d.widget()}), QStringList());
        QCOMPARE(item->findChild<QLabel*>("time-label")->size(), QSize(120, 16));
        QCOMPARE(item->findChild<QLabel*>("time-label")->styleSheet(),
                 QStringLiteral("QLabel#time-label {color: #ffffff; font-size: 11px; background-color: rgba(0, 0, 0, 0.0);}"));
        QCOMPARE(item->findChild<QLabel*>("image-label")->size(), QSize(90, 90));
    }

    // The face picture is loaded when it is a JPEG within bounds.
    void loads_the_picture_data()
    {
        QTest::addColumn<QString>("image");
        QTest::addColumn<bool>("loaded");
        QTest::addRow("small JPEG") << jpeg_base64(QSize(40, 50)) << true;
        QTest::addRow("wider than 4096") << jpeg_base64(QSize(4100, 8)) << false;
        QTest::addRow("taller than 4096") << jpeg_base64(QSize(8, 4100)) << false;
        QTest::addRow("over 4 MiB") << jpeg_base64(QSize(40, 50), 4 * 1024 * 1024) << false;
        QTest::addRow("not a picture") << QString::fromLatin1(QByteArray("no picture here").toBase64()) << false;
        QTest::addRow("not Base64") << "%%%%" << false;
    }
    void loads_the_picture()
    {
        QFETCH(QString, image);
        QFETCH(bool, loaded);
        QWidget parent;
        parent.resize(600, 400);
        FaceRecognizer d;
        d.createWidget(&parent);
        QJsonObject event = face_event(0, R"({"TrackOnly": 0})");
        QJsonArray list = event.value("FaceRecognitionEvents").toArray();
        QJsonObject entry = list.at(0).toObject();
        entry.insert("FaceImage", image);
        list[0] = entry;
        event.insert("FaceRecognitionEvents", list);
        d.addEvent(event);
        cv::Mat frame = blank(100, 100);
        d.processFrame(frame, {});
        d.updateFrame();
        auto* label = d.widget()->findChild<QLabel*>("image-label");
        QVERIFY(label);
        QCOMPARE(!label->pixmap(Qt::ReturnByValue).isNull(), loaded);
        QVERIFY(label->hasScaledContents());
    }

    // Events due for one frame are listed oldest first, so the newest ends on top;
    // a panel 330 pixels high keeps three.
    void keeps_the_newest()
    {
        QWidget parent;
        parent.resize(600, 330);
        FaceRecognizer d;
        d.createWidget(&parent);
        for (int age = 1; age <= 2; ++age)
            d.addEvent(face_event(age * 1000, QStringLiteral(R"({"TrackOnly": 0, "Age": %1})").arg(age)));
        cv::Mat frame = blank(100, 100);
        d.processFrame(frame, {0, 0, 0, 1.0, 5.0, 0, 0});
        d.updateFrame();
        QList<QWidget*> listed = entries(d.widget());
        QCOMPARE(listed.size(), 2);
        QCOMPARE(label_text(listed.at(0), "age-label"), QStringLiteral("Возраст: 2"));
        QCOMPARE(label_text(listed.at(1), "age-label"), QStringLiteral("Возраст: 1"));

        for (int age = 3; age <= 6; ++age)
            d.addEvent(face_event(age * 1000, QStringLiteral(R"({"TrackOnly": 0, "Age": %1})").arg(age)));
        d.processFrame(frame, {0, 0, 0, 1.0, 10.0, 0, 0});
        d.updateFrame();
        QCOMPARE(d.widget()->height(), 330);
        listed = entries(d.widget());
        QCOMPARE(listed.size(), 3);
        QCOMPARE(label_text(listed.at(0), "age-label"), QStringLiteral("Возраст: 6"));
        QCOMPARE(label_text(listed.at(2), "age-label"), QStringLiteral("Возраст: 4"));
        QCOMPARE(d.widget()->findChildren<QWidget*>("face-item").size(), 3);
    }

    // One event with more entries than an event may bring: the rest are dropped
    // with a warning, and only the entries the panel keeps are built and listed.
    void a_large_event_lists_its_newest_entries()
    {
        QWidget parent;
        parent.resize(600, 330);
        FaceRecognizer d;
        d.createWidget(&parent);
        const qint64 since = testsupport::journal_mark();
        QStringList faces;
        for (int age = 1; age <= 1500; ++age)
            faces << QStringLiteral(R"({"TrackOnly": 0, "Age": %1})").arg(age);
        d.addEvent(face_event(1000, faces.join(',')));
        QCOMPARE(analytics_warnings(since),
                 QStringList{QStringLiteral("Event with 1500 entries: 500 past the first %1 dropped")
                                 .arg(VideoAnalyticsDetector::max_event_entries)});
        cv::Mat frame = blank(100, 100);
        d.processFrame(frame, {0, 0, 0, 1.0, 5.0, 0, 0});
        d.updateFrame();
        const QList<QWidget*> listed = entries(d.widget());
        QCOMPARE(listed.size(), 3);
        QCOMPARE(label_text(listed.at(0), "age-label"), QStringLiteral("Возраст: 1000"));
        QCOMPARE(label_text(listed.at(2), "age-label"), QStringLiteral("Возраст: 998"));
        QCOMPARE(display_records(since), 3);
    }

    // The events of a frame not yet listed are dropped by the next frame's.
    void lists_the_latest_frame_only()
    {
        QWidget parent;
        parent.resize(600, 400);
        FaceRecognizer d;
        d.createWidget(&parent);
        d.addEvent(face_event(1000, R"({"TrackOnly": 0, "Age": 1})"));
        d.addEvent(face_event(2000, R"({"TrackOnly": 0, "Age": 2})"));
        cv::Mat frame = blank(100, 100);
        d.processFrame(frame, {0, 0, 0, 1.0, 1.0, 0, 0});
        d.processFrame(frame, {0, 0, 0, 1.0, 2.0, 0, 0});
        d.updateFrame();
        const QList<QWidget*> listed = entries(d.widget());
        QCOMPARE(listed.size(), 1);
        QCOMPARE(label_text(listed.at(0), "age-label"), QStringLiteral("Возраст: 2"));
    }
};

class va_plates_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::isolate_user_folders(); }

    // A plate in percent of 1920 × 1080, three pixels thick, in (0, 200, 0).
    void boxes_a_plate()
    {
        PlateRecognizerSlow d;
        QCOMPARE(int(d.type()), 1);
        d.addEvent(json(R"({"PTS": 0, "PlateDetectionEvents": [{"Plate": [10, 20, 5, 2], "Number": "A001AA77"},
            {"Plate": [50, 50, 5, 2]}, {"Plate": [60, 60, 5], "Number": "B"}]})"));
        cv::Mat frame = blank(1920, 1080);
        QCOMPARE(d.processFrame(frame, {12, 0, 0, 1.0, 0, 0, 0}), 42);
        for (const QPoint& p : {QPoint(192, 226), QPoint(288, 226), QPoint(240, 216), QPoint(240, 237),
                                QPoint(191, 226), QPoint(193, 226)})
            QCOMPARE(at(frame, p.x(), p.y()), QColor(0, 200, 0));
        QCOMPARE(at(frame, 240, 226), QColor(128, 128, 128));
        QCOMPARE(at(frame, 189, 226), QColor(128, 128, 128));
        cv::Mat expected = blank(1920, 1080);
        cv::rectangle(expected, cv::Point(192, 216), cv::Point(288, 237), cv::Scalar(0, 200, 0), 3, cv::LINE_8);
        QVERIFY(vatest::same(frame, expected));
    }

    // One queued event per frame, whatever its time stamp.
    void takes_one_event_per_frame()
    {
        PlateRecognizer d;
        const int xs[3] = {10, 40, 70};
        const double pts[3] = {9e9, 0, 5e6};
        for (int i = 0; i < 3; ++i) {
            d.addEvent(parse(QStringLiteral(R"({"PTS": %1, "PlateDetectionEvents": [{"Plate": [%2, 10, 10, 10], "Number": "N%3"}]})")
                                 .arg(pts[i], 0, 'f', 0)
                                 .arg(xs[i])
                                 .arg(i)));
        }
        for (int i = 0; i < 3; ++i) {
            cv::Mat frame = blank(100, 100);
            QCOMPARE(d.processFrame(frame, {0, 0, 0, 1.0, 0.001, 0, 0}), 30);
            for (int j = 0; j < 3; ++j)
                QCOMPARE(at(frame, xs[j], 15) == QColor(0, 200, 0), i == j);
        }
        QCOMPARE(d.queued(), 0);
    }

    // A number is listed once while it stays on top; an empty one is not listed;
    // the boxes last until the refresh.
    void lists_numbers()
    {
        QWidget parent;
        parent.resize(600, 400);
        PlateRecognizer d;
        d.createWidget(&parent);
        const auto event = [](const QString& number) {
            return parse(QStringLiteral(R"({"PTS": 0, "PlateDetectionEvents": [{"Plate": [10, 10, 10, 10], "Number": "%1"}]})")
                             .arg(number));
        };
        const auto frame_and_refresh = [&d] {
            cv::Mat frame = blank(100, 100);
            d.processFrame(frame, {});
            d.updateFrame();
            return frame;
        };
        d.addEvent(event("A123BC77"));
        frame_and_refresh();
        d.addEvent(event("A123BC77"));
        frame_and_refresh();
        d.addEvent(event(""));
        QCOMPARE(at(frame_and_refresh(), 10, 15), QColor(0, 200, 0));
        QList<QWidget*> listed = entries(d.widget());
        QCOMPARE(listed.size(), 1);
        QWidget* item = listed.first();
        QCOMPARE(item->objectName(), QStringLiteral("item-widget"));
        QCOMPARE(item->property("number").toString(), QStringLiteral("A123BC77"));
        QCOMPARE(item->size(), QSize(130, 36));
        QCOMPARE(item->styleSheet(),
                 QStringLiteral("QWidget#item-widget {border: 1px solid #666666; background-color: rgba(0, 0, 0, 0.0);}"));
        auto* label = item->findChild<QLabel*>("number-label");
        QCOMPARE(label->text(), QStringLiteral("A123BC77"));
        QCOMPARE(label->size(), QSize(130, 36));
        QCOMPARE(label->alignment(), Qt::AlignHCenter | Qt::AlignVCenter);
        QCOMPARE(label->styleSheet(),
                 QStringLiteral("QLabel#number-label {color: #ffffff; font-size: 18px; background-color: rgba(0, 0, 0, 0.0);}"));
        // After the refresh the event's boxes are gone.
        QVERIFY(vatest::same(frame_and_refresh(), blank(100, 100)));

        // Another number, then the first again: both listed.
        d.addEvent(event("B456CK99"));
        frame_and_refresh();
        d.addEvent(event("A123BC77"));
        frame_and_refresh();
        QCOMPARE(entries(d.widget()).size(), 3);

        // A number from the server holding tables nested deep: shown as written.
        d.addEvent(event(testsupport::nested_tables(QStringLiteral("C789"), 2000)));
        frame_and_refresh();
        QCOMPARE(testsupport::rich_outside_texts(QStringLiteral("<table>"), {d.widget()}), QStringList());
    }

    // One event with more numbers than an event may bring: the rest are dropped with
    // a warning; a number repeated right after itself is listed once; only the
    // numbers the panel keeps are built and listed.
    void a_large_event_lists_its_newest_numbers()
    {
        QWidget parent;
        parent.resize(600, 298);
        PlateRecognizer d;
        d.createWidget(&parent);
        const qint64 since = testsupport::journal_mark();
        QStringList plates;
        for (int i = 1; i <= 1500; ++i)
            plates << QStringLiteral(R"({"Plate": [1, 1, 1, 1], "Number": "N%1"})").arg(i == 1000 ? 999 : i);
        d.addEvent(parse(QStringLiteral(R"({"PTS": 1, "PlateDetectionEvents": [%1]})").arg(plates.join(','))));
        QCOMPARE(analytics_warnings(since),
                 QStringList{QStringLiteral("Event with 1500 entries: 500 past the first %1 dropped")
                                 .arg(VideoAnalyticsDetector::max_event_entries)});
        cv::Mat frame = blank(100, 100);
        d.processFrame(frame, {});
        d.updateFrame();
        const QList<QWidget*> listed = entries(d.widget());
        QCOMPARE(listed.size(), 5);
        QCOMPARE(listed.at(0)->property("number").toString(), QStringLiteral("N999"));
        QCOMPARE(listed.at(1)->property("number").toString(), QStringLiteral("N998"));
        QCOMPARE(listed.at(4)->property("number").toString(), QStringLiteral("N995"));
        QCOMPARE(display_records(since), 5);
    }

    // After an addition the panel is its parent's height − 48; 250 pixels keep five.
    void keeps_five_in_250_pixels()
    {
        QWidget parent;
        parent.resize(600, 298);
        PlateRecognizer d;
        const qint64 since = testsupport::journal_mark();
        d.createWidget(&parent);
        for (int i = 1; i <= 7; ++i) {
            d.addEvent(parse(QStringLiteral(R"({"PTS": %1, "PlateDetectionEvents": [{"Plate": [1, 1, 1, 1], "Number": "N%1"}]})")
                                 .arg(i)));
            cv::Mat frame = blank(100, 100);
            d.processFrame(frame, {});
            d.updateFrame();
        }
        QCOMPARE(d.widget()->height(), 250);
        const QList<QWidget*> listed = entries(d.widget());
        QCOMPARE(listed.size(), 5);
        QCOMPARE(listed.first()->property("number").toString(), QStringLiteral("N7"));
        QCOMPARE(listed.last()->property("number").toString(), QStringLiteral("N3"));
        QCOMPARE(d.widget()->findChildren<QWidget*>("item-widget").size(), 5);
        // Each listing says which event it shows.
        QStringList said;
        for (const logs::record& r : testsupport::journal_records_since(since, logs::category::analytics))
            said << r.lines;
        QVERIFY2(said.contains("display event pts: 7"), qPrintable(said.join('|')));
        // A refresh without an event leaves the panel at its parent's height.
        d.updateFrame();
        QCOMPARE(d.widget()->height(), 298);
    }
};

class va_asudd_test : public QObject
{
    Q_OBJECT

    utils::manual_clock clock;

private slots:
    void initTestCase() { testsupport::isolate_user_folders(); }

    // A plate like a stored one (six characters in order, at most one skipped
    // between) is not new.
    void tells_new_plates_data()
    {
        QTest::addColumn<QString>("plate");
        QTest::addColumn<bool>("fresh");
        QTest::addRow("the same") << "A123BC77" << false;
        QTest::addRow("one more digit") << "A123BC777" << false;
        QTest::addRow("two characters match") << "B456CK99" << true;
        QTest::addRow("one read apart") << "A12ЗBC77" << false;
        QTest::addRow("empty") << "" << false;
        QTest::addRow("lower case") << "a123bc77" << true;
    }
    void tells_new_plates()
    {
        QFETCH(QString, plate);
        QFETCH(bool, fresh);
        PlateBuffer buffer(&clock);
        QVERIFY(buffer.add("A123BC77"));
        QCOMPARE(buffer.add(plate), fresh);
        QCOMPARE(buffer.count(), fresh ? 2 : 1);
    }

    // Plates are kept a minute from their first acceptance, not refreshed by reports.
    void forgets_after_a_minute()
    {
        PlateBuffer buffer(&clock);
        QVERIFY(buffer.add("A123BC77"));
        clock.advance(30000);
        QVERIFY(!buffer.add("A123BC77"));
        clock.advance(30000);
        QVERIFY(!buffer.add("A123BC77"));
        clock.advance(1000);
        QCOMPARE(buffer.count(), 0);
        QVERIFY(buffer.add("A123BC77"));
    }

    // The rate caption's text, and its place near the visible part's corner.
    void draws_the_rate_data()
    {
        QTest::addColumn<QString>("countBy");
        QTest::addColumn<int>("plates");
        QTest::addColumn<QString>("text");
        QTest::addRow("by plate, none") << "" << 0 << "TC (по номеру)\n ";
        QTest::addRow("by model, one") << "Model" << 1 << "TC (по модели)\n  1 / мин";
        QTest::addRow("by plate, two") << "Plate" << 2 << "TC (по номеру)\n  2 / мин";
    }
    void draws_the_rate()
    {
        QFETCH(QString, countBy);
        QFETCH(int, plates);
        QFETCH(QString, text);
        Asudd d;
        d.setClock(&clock);
        d.setSettings(QJsonObject{{"CountBy", countBy}});
        QJsonArray entries;
        for (int i = 0; i < plates; ++i)
            entries << QJsonObject{{"Plate", i == 0 ? "A123BC77" : "B456CK99"}, {"Type", "car"}};
        d.addEvent(QJsonObject{{"PTS", 0}, {"ASUDDEvents", entries}});
        cv::Mat frame = blank(640, 360, 255, 255, 255);
        d.processFrame(frame, {0, 0, 0, 1.0, 0, 100, 50});
        QCOMPARE(d.rateText(), text);

        frame = blank(640, 360, 255, 255, 255);
        d.processFrame(frame, {0, 0, 0, 1.0, 0, 100, 50});
        // Black at alpha 127 over white: 128. The corner is at (260, 60).
        QCOMPARE(at(frame, 260, 60), QColor(128, 128, 128));
        QCOMPARE(at(frame, 259, 60), QColor(255, 255, 255));
        QCOMPARE(at(frame, 260, 59), QColor(255, 255, 255));
        // Near the right and bottom edges it moves inside the frame.
        frame = blank(640, 360, 255, 255, 255);
        d.processFrame(frame, {0, 0, 0, 1.0, 0, 600, 355});
        QCOMPARE(at(frame, 639, 359), QColor(128, 128, 128));
    }

    // Vehicles in red with type and plate; tracks in palette colours; after two
    // seconds without events the boxes go and the zones and the rate stay.
    void boxes_vehicles_and_tracks()
    {
        Asudd d;
        d.setClock(&clock);
        d.setSettings(json(R"({"Zone": [[50, 50], [90, 50], [90, 90]]})"));
        d.addEvent(json(R"({"PTS": 0, "ASUDDEvents": [
            {"Plate": "A123BC77", "Type": "truck", "Rect": [10, 10, 20, 20]}, {"Plate": "X1", "Rect": [1, 2, 3]}],
            "Tracks": [{"ID": "7", "LastRect": [5, 70, 10, 10]}, {"ID": "8", "LastRect": [1e300, 10, 10, 10]}]})"));
        cv::Mat frame = blank(400, 200, 0, 0, 0);
        d.processFrame(frame, {});
        cv::Mat expected = blank(400, 200, 0, 0, 0);
        d.drawBox(expected, cv::Point(40, 20), cv::Point(120, 60), QColor(255, 0, 0), {"Грузовик", "A123BC77"});
        // The vehicle's box and caption are there as drawn by hand.
        for (int y = 15; y < 100; ++y) {
            for (int x = 35; x < 125; ++x)
                QCOMPARE(at(frame, x, y), at(expected, x, y));
        }
        const QColor track = at(frame, 20, 150);
        QVERIFY2(track == QColor("#ff0000") || track == QColor("#00ff00") || track == QColor("#eadc15"),
                 qPrintable(track.name()));
        QCOMPARE(d.trackIds(), (QStringList{"7", "8"}));
        QCOMPARE(at(frame, 280, 100), QColor(255, 255, 0));

        clock.advance(2100);
        d.processFrame(frame, {});
        frame = blank(400, 200, 0, 0, 0);
        d.processFrame(frame, {});
        QCOMPARE(at(frame, 40, 40), QColor(0, 0, 0));
        QCOMPARE(at(frame, 20, 150), QColor(0, 0, 0));
        QCOMPARE(at(frame, 280, 100), QColor(255, 255, 0));
        // The rate caption: white text on a darkened ground at (160, 10).
        bool white = false;
        for (int y = 10; y < 40 && !white; ++y) {
            for (int x = 160; x < 260 && !white; ++x)
                white = at(frame, x, y).red() > 200;
        }
        QVERIFY(white);
    }

    // At most fifty track colours: the smallest identifiers go first.
    void bounds_track_colours()
    {
        Asudd d;
        d.setClock(&clock);
        QJsonArray tracks;
        for (int i = 1; i <= 51; ++i)
            tracks << QJsonObject{{"ID", QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'))}};
        d.addEvent(QJsonObject{{"PTS", 0}, {"ASUDDEvents", QJsonArray()}, {"Tracks", tracks}});
        cv::Mat frame = blank(100, 100);
        d.processFrame(frame, {});
        const QStringList ids = d.trackIds();
        QCOMPARE(ids.size(), Asudd::max_track_colours);
        QCOMPARE(ids.first(), QStringLiteral("02"));
        QCOMPARE(ids.last(), QStringLiteral("51"));
    }

    // New vehicles are listed with type and plate, once.
    void lists_vehicles()
    {
        QWidget parent;
        parent.resize(600, 400);
        Asudd d;
        d.setClock(&clock);
        d.createWidget(&parent);
        QCOMPARE(d.widget()->width(), 150);
        for (int i = 0; i < 2; ++i) {
            d.addEvent(parse(QStringLiteral(R"({"PTS": %1, "ASUDDEvents": [{"Plate": "A123BC77", "Type": "bike",
                "Model": "M", "Speed": 40}]})").arg(i * 1000)));
            cv::Mat frame = blank(100, 100);
            d.processFrame(frame, {0, 0, 0, 1.0, 10.0, 0, 0});
            d.updateFrame();
        }
        d.addEvent(json(R"({"PTS": 3000, "ASUDDEvents": [{"Plate": "B456CK99", "Type": "tractor"}]})"));
        cv::Mat frame = blank(100, 100);
        d.processFrame(frame, {0, 0, 0, 1.0, 10.0, 0, 0});
        d.updateFrame();
        const QList<QWidget*> listed = entries(d.widget());
        QCOMPARE(listed.size(), 2);
        QCOMPARE(listed.at(0)->property("plate").toString(), QStringLiteral("B456CK99"));
        QCOMPARE(label_text(listed.at(0), "number-label"), QStringLiteral("tractor\nB456CK99"));
        QCOMPARE(label_text(listed.at(1), "number-label"), QStringLiteral("Мотоцикл\nA123BC77"));
        QCOMPARE(listed.at(1)->objectName(), QStringLiteral("item-widget"));
        QCOMPARE(listed.at(1)->size(), QSize(130, 36));
        QCOMPARE(listed.at(1)->findChild<QLabel*>("number-label")->styleSheet(),
                 QStringLiteral("QLabel#number-label {color: #ffffff; font-size: 18px; background-color: rgba(0, 0, 0, 0.0);}"));
        QCOMPARE(d.widget()->height(), 352);
    }
};

VELUNAR_TEST(va_morvalent_test)
VELUNAR_TEST(va_faces_test)
VELUNAR_TEST(va_plates_test)
VELUNAR_TEST(va_asudd_test)
#include "test_va_modules.moc"
