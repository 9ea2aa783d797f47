#include "core/logs/journal.h"
#include "core/logs/log_routing.h"
#include "db/servers.h"
#include "sidenav/VCameraPreview.h"
#include "sidenav/VSideNav.h"
#include "sidenav/sidenav_model.h"
#include "sidenav/sidenav_proxy.h"
#include "support/gui_gap_meter.h"
#include "support/hostile_pictures.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtGui/QMouseEvent>
#include <QtTest/QtTest>
#include <QtWidgets/QLabel>

namespace {

// How long a check waits for the test servers' replies to reach the tree; generous,
// since the test command runs many tests at once.
constexpr int reply_wait_ms = 30000;

using tag = sidenav_model::tag_compound;
using node_tag = sidenav_model::node_tag;

const QString fixture = QStringLiteral(VELUNAR_SIDENAV_PREVIEW_DATA);

// A one-colour JPEG of that size made by ffmpeg; false when ffmpeg fails.
bool make_jpeg(const QString& path, const QSize& size)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                  QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                  QStringLiteral("-i"),
                  QStringLiteral("color=c=0x808080:s=%1x%2:d=1").arg(size.width()).arg(size.height()),
                  QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-c:v"), QStringLiteral("mjpeg"),
                  path});
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

// Journal warnings of Qt's category since the mark whose text holds all the words,
// counting folded repeats.
int warnings_since(qint64 mark, const QString& text)
{
    int found = 0;
    for (const logs::record& r : testsupport::journal_records_since(mark, int(logs::category::qt))) {
        if (r.level == logs::message_level::warning && r.lines.join(QLatin1Char('\n')).contains(text))
            found += 1 + int(r.repeats);
    }
    return found;
}

// The logged requests whose path is one of these (in any letter case).
QList<testsupport::logged_request> requests_to(testsupport::test_server& server, const QStringList& paths)
{
    QList<testsupport::logged_request> out;
    for (const auto& r : server.requests()) {
        for (const QString& p : paths) {
            if (r.path.compare(p, Qt::CaseInsensitive) == 0)
                out.append(r);
        }
    }
    return out;
}

// The logged requests but the registry's own background checks.
QList<testsupport::logged_request> preview_requests(testsupport::test_server& server)
{
    QList<testsupport::logged_request> out;
    for (const auto& r : server.requests()) {
        if (r.path.compare(QLatin1String("/api/GetUnavailableCameras"), Qt::CaseInsensitive) != 0
            && r.path.compare(QLatin1String("/api/getCurrentTime"), Qt::CaseInsensitive) != 0)
            out.append(r);
    }
    return out;
}

} // namespace

// The hover snapshots of the navigation tree while views are set up, against the
// test server: the camera's screenshot link, the live snapshot request and a "JPG"
// stream address, and an empty answer.
class sidenav_preview_test : public QObject
{
    Q_OBJECT

    testsupport::temp_dir data;             // the fixture with a picture too large to show
    testsupport::test_server main_server;   // admin: "UseSnapVideoJpeg" 0
    testsupport::test_server snap_server;   // snap: "UseSnapVideoJpeg" 1
    QString snap_ident;
    sidenav_model* model = nullptr;
    sidenav_proxy* proxy = nullptr;
    VSideNav* tree = nullptr;

    QModelIndex row_of(const tag& t) const { return proxy->mapFromSource(model->index_of(t, 0)); }

    // Moves the mouse over the middle of the element's row; returns that point on the screen.
    QPoint move_over(const tag& t)
    {
        const QModelIndex index = row_of(t);
        if (!index.isValid())
            return QPoint();
        const QPoint at = tree->visualRect(index).center();
        const QPoint global = tree->viewport()->mapToGlobal(at);
        QMouseEvent move(QEvent::MouseMove, at, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(tree->viewport(), &move);
        return global;
    }

    QSize shown_size() const { return tree->preview()->image_label()->pixmap(Qt::ReturnByValue).size(); }

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        logs::install_log_routing();
        for (const QString& name : {QStringLiteral("users.json"), QStringLiteral("cameras.json"), QStringLiteral("files/shot.jpg")}) {
            QFile file(fixture + QLatin1Char('/') + name);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY(data.write(name, file.readAll()));
        }
        QVERIFY(make_jpeg(data.file(QStringLiteral("files/huge.jpg")), QSize(4100, 4100)));
        QVERIFY2(main_server.start(data.path()), qPrintable(main_server.error_text()));
        QVERIFY2(snap_server.start(data.path()), qPrintable(snap_server.error_text()));
        QString error;
        QVERIFY2(db::servers::instance()->add(QString(), main_server.address(), QStringLiteral("admin"),
                                              QStringLiteral("admin-pass"), error, {}, {}, 5000),
                 qPrintable(error));
        QVERIFY2(db::servers::instance()->add(QStringLiteral("Второй"), snap_server.address(), QStringLiteral("snap"),
                                              QStringLiteral("snap-pass"), error, {}, {}, 5000),
                 qPrintable(error));
        snap_ident = db::servers::instance()->idents().value(1);
        QVERIFY(!snap_ident.isEmpty());

        model = new sidenav_model(this);
        model->add_camera_server(1, QStringLiteral("Основной"));
        model->add_camera_server(2, QStringLiteral("Второй"));
        const auto camera = [](quint32 id, const QString& name, const QString& server, uint number) {
            sidenav_model::record r;
            r.tag = tag(node_tag::cameras_element, id);
            r.name = name;
            r.data = QVariant::fromValue(common::camera::ident(server, number));
            return r;
        };
        model->add_cameras({camera(101, QStringLiteral("Вход"), QString(), 1),
                            camera(102, QStringLiteral("Парковка"), QString(), 2),
                            camera(103, QStringLiteral("Склад"), QString(), 3),
                            camera(104, QStringLiteral("Большой кадр"), QString(), 4)},
                           tag(node_tag::cameras_server, 1));
        model->add_cameras({camera(202, QStringLiteral("Парковка (второй)"), snap_ident, 2)},
                           tag(node_tag::cameras_server, 2));
        proxy = new sidenav_proxy(this);
        proxy->setSourceModel(model);
        tree = new VSideNav;
        tree->setModel(proxy);
        tree->resize(320, 900);
        tree->expandAll();
        tree->show();
        QVERIFY(QTest::qWaitForWindowExposed(tree));
    }

    void cleanupTestCase()
    {
        delete tree;
        qInstallMessageHandler(nullptr);
    }

    void init()
    {
        tree->set_setup_mode(false);
        QVERIFY(main_server.clear_requests());
        QVERIFY(snap_server.clear_requests());
    }

    void nothing_is_asked_outside_setup_mode()
    {
        move_over(tag(node_tag::cameras_element, 101));
        move_over(tag(node_tag::cameras_element, 102));
        QCoreApplication::processEvents();
        QVERIFY(!tree->preview()->isVisible());
        QVERIFY(!tree->has_preview_entry(tag(node_tag::cameras_element, 101)));

        // The same moves in setup mode do ask: nothing above was only late.
        tree->set_setup_mode(true);
        move_over(tag(node_tag::cameras_element, 101));
        QTRY_COMPARE_WITH_TIMEOUT(requests_to(main_server, {QStringLiteral("/files/shot.jpg")}).size(), 1, reply_wait_ms);
        QCOMPARE(preview_requests(main_server).size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!tree->preview_state(tag(node_tag::cameras_element, 101)).loading, reply_wait_ms);
    }

    void popup_follows_the_cursor_within_the_tree()
    {
        tree->set_setup_mode(true);
        const tag first(node_tag::cameras_element, 101);
        const QPoint cursor = move_over(first);
        QVERIFY(tree->preview()->isVisible());
        QCOMPARE(tree->preview()->pos(), QPoint(cursor.x(), cursor.y() + VSideNav::preview_offset));

        // Over a group the popup stays as it is; leaving the tree hides it.
        move_over(tag(node_tag::cameras_server, 1));
        QVERIFY(tree->preview()->isVisible());
        QCOMPARE(tree->preview()->pos(), QPoint(cursor.x(), cursor.y() + VSideNav::preview_offset));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(tree, &leave);
        QVERIFY(!tree->preview()->isVisible());

        // Where it would pass the tree's bottom edge it goes above the cursor.
        const QSize size = tree->size();
        const tag last(node_tag::cameras_element, 103);
        tree->resize(size.width(), tree->visualRect(row_of(last)).bottom() + 2 * tree->frameWidth() + 20);
        const QPoint low = move_over(last);
        QCOMPARE(tree->preview()->pos(),
                 QPoint(low.x(), low.y() - VCameraPreview::preview_height - VSideNav::preview_offset));
        tree->resize(size);
        // The snapshots asked for above end here, not in the next test's request log.
        QTRY_VERIFY_WITH_TIMEOUT(!tree->preview_state(first).loading && !tree->preview_state(last).loading, reply_wait_ms);
    }

    void screenshot_link_is_fetched_once()
    {
        tree->set_setup_mode(true);
        const tag camera(node_tag::cameras_element, 101);
        for (int i = 0; i < 5; ++i)
            move_over(camera);
        QTRY_COMPARE_WITH_TIMEOUT(shown_size(), QSize(48, 36), reply_wait_ms);
        for (int i = 0; i < 3; ++i)
            move_over(camera);
        QVERIFY(tree->preview()->isVisible());
        QCOMPARE(tree->preview()->title_label()->text(), QStringLiteral("Вход"));
        const auto logged = preview_requests(main_server);
        QCOMPARE(logged.size(), 1);
        QCOMPARE(logged.at(0).method, QStringLiteral("GET"));
        QCOMPARE(logged.at(0).path, QStringLiteral("/files/shot.jpg"));
    }

    void stream_frame_is_fetched_and_its_stream_closed()
    {
        tree->set_setup_mode(true);
        const tag camera(node_tag::cameras_element, 102);
        move_over(camera);
        QTRY_COMPARE_WITH_TIMEOUT(requests_to(main_server, {QStringLiteral("/api/StopTranslation")}).size(), 1, reply_wait_ms);
        move_over(camera);
        QTRY_COMPARE_WITH_TIMEOUT(shown_size(), QSize(32, 24), reply_wait_ms);
        QCOMPARE(tree->preview()->title_label()->text(), QStringLiteral("Парковка"));

        const auto logged = requests_to(main_server, {QStringLiteral("/api/getTranslationURL"), QStringLiteral("/media/2/jpg"),
                                                      QStringLiteral("/api/StopTranslation")});
        QCOMPARE(logged.size(), 3);
        QCOMPARE(logged.at(0).path.toLower(), QStringLiteral("/api/gettranslationurl"));
        QCOMPARE(logged.at(0).value(QStringLiteral("CameraID")), QStringLiteral("2"));
        QCOMPARE(logged.at(0).value(QStringLiteral("Format")), QStringLiteral("JPG"));
        QCOMPARE(logged.at(1).method, QStringLiteral("GET"));
        QCOMPARE(logged.at(1).path, QStringLiteral("/media/2/jpg"));
        const QUrl address = main_server.base_url().resolved(QUrl(logged.at(1).target));
        QCOMPARE(logged.at(2).value(QStringLiteral("URL")), address.toString());
        QCOMPARE(requests_to(snap_server, {QStringLiteral("/api/GetCameraOnlineImage")}).size(), 0);
    }

    void live_snapshot_for_a_user_with_jpeg_snapshots()
    {
        tree->set_setup_mode(true);
        const tag camera(node_tag::cameras_element, 202);
        move_over(camera);
        QTRY_COMPARE_WITH_TIMEOUT(requests_to(snap_server, {QStringLiteral("/api/GetCameraOnlineImage")}).size(), 1, reply_wait_ms);
        move_over(camera);
        QTRY_COMPARE_WITH_TIMEOUT(shown_size(), QSize(32, 24), reply_wait_ms);
        const auto logged = requests_to(snap_server, {QStringLiteral("/api/GetCameraOnlineImage")});
        QCOMPARE(logged.at(0).method, QStringLiteral("POST"));
        QCOMPARE(logged.at(0).value(QStringLiteral("CameraID")), QStringLiteral("2"));
        QCOMPARE(logged.at(0).value(QStringLiteral("Qscale")), QStringLiteral("31"));
        QVERIFY(logged.at(0).has(QStringLiteral("SessionID")));
        QCOMPARE(requests_to(snap_server, {QStringLiteral("/api/getTranslationURL")}).size(), 0);
    }

    void empty_image_is_not_asked_again_during_setup()
    {
        QVERIFY2(main_server.add_rule(testsupport::rule(QStringLiteral("/media/3/jpg")).body(QByteArray())),
                 qPrintable(main_server.error_text()));
        tree->set_setup_mode(true);
        const tag camera(node_tag::cameras_element, 103);
        const qint64 mark = testsupport::journal_mark();
        move_over(camera);
        QTRY_COMPARE_WITH_TIMEOUT(warnings_since(mark, QStringLiteral("zero-length image")), 1, reply_wait_ms);
        QVERIFY(tree->preview_state(camera).failed);
        QCOMPARE(requests_to(main_server, {QStringLiteral("/media/3/jpg")}).size(), 1);
        for (int i = 0; i < 3; ++i)
            move_over(camera);
        QCoreApplication::processEvents();
        QCOMPARE(requests_to(main_server, {QStringLiteral("/api/getTranslationURL")}).size(), 1);
        QCOMPARE(requests_to(main_server, {QStringLiteral("/media/3/jpg")}).size(), 1);
        QVERIFY(tree->preview()->image_label()->pixmap(Qt::ReturnByValue).isNull());

        // A new setup asks again, and now gets a picture.
        tree->set_setup_mode(false);
        tree->set_setup_mode(true);
        move_over(camera);
        QTRY_COMPARE_WITH_TIMEOUT(requests_to(main_server, {QStringLiteral("/media/3/jpg")}).size(), 2, reply_wait_ms);
        QTRY_VERIFY_WITH_TIMEOUT(!tree->preview_state(camera).pixmap.isNull(), reply_wait_ms);
    }

    void oversized_image_is_dropped()
    {
        QVERIFY2(main_server.add_rule(testsupport::rule(QStringLiteral("/media/3/jpg"))
                                          .body_size(VSideNav::max_preview_bytes + 1024 * 1024)),
                 qPrintable(main_server.error_text()));
        tree->set_setup_mode(true);
        const tag camera(node_tag::cameras_element, 103);
        const qint64 mark = testsupport::journal_mark();
        move_over(camera);
        QTRY_COMPARE_WITH_TIMEOUT(warnings_since(mark, QStringLiteral("image too large")), 1, reply_wait_ms);
        QVERIFY(tree->preview_state(camera).failed);
        QVERIFY(tree->preview_state(camera).pixmap.isNull());
        // The stream is closed all the same, and the camera is not asked again.
        QCOMPARE(requests_to(main_server, {QStringLiteral("/api/StopTranslation")}).size(), 1);
        move_over(camera);
        QCOMPARE(requests_to(main_server, {QStringLiteral("/media/3/jpg")}).size(), 1);
    }

    // A still that costs the decoder far more than its size says, resting on the
    // camera while views are set up: the GUI thread is never held (11.7–15.3 s for a
    // 4096² JPEG of 5 000 scans before), the picture is dropped with its line.
    void costly_picture_costs_the_gui_nothing_data()
    {
        QTest::addColumn<QByteArray>("picture");
        QTest::newRow("progressive JPEG of 1 000 scans") << testsupport::progressive_jpeg(QSize(1920, 1080), 1000);
        QTest::newRow("PNG of 16 bits a channel") << testsupport::deep_png(QSize(4096, 4096));
    }

    void costly_picture_costs_the_gui_nothing()
    {
        QFETCH(QByteArray, picture);
        QVERIFY2(main_server.add_rule(testsupport::rule(QStringLiteral("/media/3/jpg"))
                                          .bytes(picture, QStringLiteral("image/jpeg"))),
                 qPrintable(main_server.error_text()));
        tree->set_setup_mode(true);
        const tag camera(node_tag::cameras_element, 103);
        const qint64 mark = testsupport::journal_mark();
        testsupport::gui_gap_meter meter;
        move_over(camera);
        const bool dropped = QTest::qWaitFor(
            [&] { return warnings_since(mark, QStringLiteral("image refused")) == 1; }, reply_wait_ms);
        QTRY_VERIFY_WITH_TIMEOUT(!tree->preview_state(camera).loading, reply_wait_ms);
        QTest::qWait(50);
        meter.close();
        qInfo("longest GUI gap: %.1f ms CPU, %.1f ms wall", meter.cpu_ms(), meter.wall_ms());
        QVERIFY2(meter.cpu_ms() < 100, qPrintable(QString::number(meter.cpu_ms())));
        QVERIFY(dropped);
        QVERIFY(tree->preview_state(camera).failed);
        QVERIFY(tree->preview_state(camera).pixmap.isNull());
    }

    void picture_of_too_many_pixels_is_not_decoded()
    {
        tree->set_setup_mode(true);
        const tag camera(node_tag::cameras_element, 104);
        const qint64 mark = testsupport::journal_mark();
        move_over(camera);
        QTRY_COMPARE_WITH_TIMEOUT(warnings_since(mark, QStringLiteral("image too large")), 1, reply_wait_ms);
        QVERIFY(tree->preview_state(camera).failed);
        QVERIFY(tree->preview_state(camera).pixmap.isNull());
        move_over(camera);
        QCOMPARE(requests_to(main_server, {QStringLiteral("/files/huge.jpg")}).size(), 1);
    }
};

VELUNAR_TEST(sidenav_preview_test)
#include "test_sidenav_preview.moc"
