// The screen recorder against the test server's upload listener, capturing a paced
// lavfi test picture in place of the screen.
#include "core/logs/journal.h"
#include "core/utils/manual_clock.h"
#include "player/screen_recorder.h"
#include "settings/manager.h"
#include "support/test_server.h"
#include "support/test_support.h"
#include "upload_support.h"

#include <QtCore/QTemporaryDir>
#include <QtNetwork/QSslConfiguration>
#include <QtTest/QtTest>

#include <limits>

namespace {

const QString test_source = QStringLiteral("testsrc2=size=320x240:rate=15,realtime");
const QString drying_source = QStringLiteral("testsrc2=size=320x240:rate=15:duration=1,realtime");
const QString login = QStringLiteral("op");
const QString password = QStringLiteral("p&ss w+rd%");
// Long enough for the slowest machine to capture, connect and encode.
constexpr int event_timeout_ms = 30000;

QStringList journal_since(qint64 since)
{
    QStringList texts;
    for (const logs::record& r :
         logs::journal::instance()->records(since + 1, std::numeric_limits<qint64>::max(), logs::message_level::trace))
        texts << r.lines.join(QLatin1Char('\n'));
    return texts;
}

QString target(const QString& scheme, int port)
{
    return QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(port);
}

} // namespace

class screen_recorder_test : public QObject
{
    Q_OBJECT

    testsupport::test_server server;
    QTemporaryDir folder;
    // What the creation hook gives each new recorder.
    screen_recorder::timings times;
    screen_recorder::capture_source capture;
    bool ignore_ssl = false;
    bool plain_credentials = false;
    utils::clock* clock = nullptr;
    utils::manual_clock manual; // outlives every recorder
    int created = 0;
    // The recorder's signals, received on the test's thread.
    struct {
        int started = 0;
        int stopped = 0;
        QStringList errors;
    } seen;

    void stop_recorder()
    {
        screen_recorder::stop();
        QCoreApplication::sendPostedEvents(this);
    }

    void start(const QStringList& targets, int camera = 42, int fps = 15)
    {
        screen_recorder::start(QJsonArray::fromStringList(targets), camera, fps, nullptr);
    }

    QByteArray read_file(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        QVERIFY2(server.start(), qPrintable(server.error_text()));
        QVERIFY(folder.isValid());
        settings::manager::instance()->set_current_account(settings::account(server.address(), login, password));
        screen_recorder::set_creation_hook([this](screen_recorder* recorder) {
            ++created;
            recorder->set_timings(times);
            recorder->set_capture(capture);
            recorder->set_ignore_ssl_errors(ignore_ssl);
            recorder->set_plain_credentials(plain_credentials);
            if (clock)
                recorder->set_clock(clock);
            connect(recorder, &screen_recorder::started, this, [this] { ++seen.started; }, Qt::QueuedConnection);
            connect(recorder, &screen_recorder::stopped, this, [this] { ++seen.stopped; }, Qt::QueuedConnection);
            connect(recorder, &screen_recorder::error, this, [this](const QString& text) { seen.errors << text; },
                    Qt::QueuedConnection);
        });
    }

    void init()
    {
        times = screen_recorder::timings();
        capture = screen_recorder::capture_source();
        capture.format = QStringLiteral("lavfi");
        capture.input = test_source;
        ignore_ssl = false;
        plain_credentials = false;
        clock = nullptr;
        created = 0;
        seen = {};
        QVERIFY(server.clear_raw());
        upload_test::mode plain;
        plain.folder = folder.path();
        QVERIFY(upload_test::set_mode(server, plain));
    }

    void cleanup() { stop_recorder(); }

    void cleanupTestCase() { screen_recorder::set_creation_hook({}); }

    void statistics_line_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<int>("packets");
        QTest::addColumn<QString>("line");
        QTest::newRow("three megabytes at 15 fps") << qint64(3145728) << 2700
                                                   << QStringLiteral("Запись экрана отправлено: 3 mBytes, fps=15.0");
        QTest::newRow("nothing yet, half a frame a second")
            << qint64(0) << 90 << QStringLiteral("Запись экрана отправлено: 0 mBytes, fps= 0.5");
        QTest::newRow("just under a megabyte") << qint64(1048575) << 0
                                               << QStringLiteral("Запись экрана отправлено: 0 mBytes, fps= 0.0");
    }

    void statistics_line()
    {
        QFETCH(qint64, bytes);
        QFETCH(int, packets);
        QFETCH(QString, line);
        QCOMPARE(screen_recorder::statistics_text(bytes, packets), line);
    }

    // A refusing target is passed over; the plain one gets the head without the login
    // and then a fragmented MP4 until stop.
    void uploads_fragmented_mp4_to_the_first_accepting_target()
    {
        QVERIFY(server.add_raw_script(
            testsupport::raw_script().expect("\n\n").write("HTTP/1.1 401 Unauthorized\r\n\r\n").close()));
        const int port = upload_test::start_listener(server);
        QVERIFY(port > 0);
        times.statistics_ms = 1000;
        const qint64 since = testsupport::last_journal_id();

        QCOMPARE(screen_recorder::fps(), 15);
        start({target("http", server.raw_port()), target("http", port)}, 42, 15);
        QVERIFY(screen_recorder::is_running());
        QTRY_COMPARE_WITH_TIMEOUT(seen.started, 1, event_timeout_ms);

        // Starting again changes nothing, not even the frame rate.
        start({target("http", port)}, 7, 5);
        QCOMPARE(created, 1);
        QCOMPARE(screen_recorder::fps(), 15);

        QTest::qWait(3000); // three seconds of recording
        stop_recorder();
        QVERIFY(!screen_recorder::is_running());
        QCOMPARE(seen.stopped, 1);
        QCOMPARE(seen.errors.size(), 0);

        const QStringList log = journal_since(since);
        QVERIFY2(log.contains(QStringLiteral("Unexpected response: HTTP/1.1 401 Unauthorized")), qPrintable(log.join('|')));
        QVERIFY(log.contains(QStringLiteral("Credentials are not sent over an unencrypted connection to 127.0.0.1:%1")
                                 .arg(port)));
        QVERIFY(log.contains(QStringLiteral("Входной поток успешно закрыт")));
        bool statistics = false;
        for (const QString& line : log)
            statistics |= line.startsWith(QStringLiteral("Запись экрана отправлено: 0 mBytes, fps= 0."));
        QVERIFY2(statistics, qPrintable(log.join('|')));
        for (const QString& line : log)
            QVERIFY(!line.contains(password));

        const auto raw = server.raw_connections();
        QCOMPARE(raw.size(), 1);
        QVERIFY(raw.first().received.startsWith("PUT /camera/42/upload/online HTTP/1.1\n"));
        QVERIFY(!raw.first().received.contains("Authorization"));

        QList<upload_test::upload> uploads;
        QTRY_VERIFY_WITH_TIMEOUT((uploads = upload_test::uploads(server)).size() == 1 && !uploads.first().open,
                                 event_timeout_ms);
        QCOMPARE(uploads.first().head, QByteArray("PUT /camera/42/upload/online HTTP/1.1\n"
                                                  "Host: 127.0.0.1:")
                                           + QByteArray::number(port)
                                           + "\nContent-Length: 2147483647\nExpect: 100-continue\n\n");

        const QString file = uploads.first().body_file;
        const QByteArray body = read_file(file);
        QCOMPARE(body.size(), int(uploads.first().body_size));
        const QStringList boxes = upload_test::top_boxes(body);
        QVERIFY2(boxes.size() >= 4, qPrintable(boxes.join(',')));
        QCOMPARE(boxes.mid(0, 3), (QStringList{"ftyp", "moov", "moof"}));
        QCOMPARE(upload_test::moov_samples(body), 0);
        QCOMPARE(upload_test::probe_streams(file), QStringList{QStringLiteral("h264,320,240")});
        const QList<bool> keys = upload_test::probe_key_packets(file);
        QVERIFY2(keys.size() >= 15, qPrintable(QString::number(keys.size())));
        QVERIFY(keys.first());
        int since_key = 0;
        for (bool key : keys) {
            since_key = key ? 0 : since_key + 1;
            QVERIFY(since_key < 30);
        }
    }

    // An upload server that speaks only plain http gets the login when the
    // application allows it.
    void plain_credentials_when_allowed()
    {
        const int port = upload_test::start_listener(server);
        plain_credentials = true;
        const qint64 since = testsupport::last_journal_id();
        start({target("http", port)});
        QTRY_COMPARE_WITH_TIMEOUT(seen.started, 1, event_timeout_ms);
        const QList<upload_test::upload> uploads = upload_test::uploads(server);
        QVERIFY(!uploads.isEmpty());
        const QByteArray credentials = (login + ':' + password).toUtf8().toBase64();
        QVERIFY2(uploads.last().head.endsWith("\nAuthorization: Basic " + credentials
                                              + "\nContent-Length: 2147483647\nExpect: 100-continue\n\n"),
                 uploads.last().head.constData());
        for (const QString& line : journal_since(since))
            QVERIFY2(!line.startsWith(QStringLiteral("Credentials are not sent")), qPrintable(line));
    }

    void upload_over_tls_data()
    {
        QTest::addColumn<bool>("from_test_ca");
        QTest::addColumn<bool>("ignore_errors");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("certificate of the trusted test CA") << true << false << true;
        QTest::newRow("self-signed certificate refused, next target used") << false << false << false;
        QTest::newRow("self-signed certificate with ignore_ssl_errors") << false << true << true;
    }

    void upload_over_tls()
    {
        QFETCH(bool, from_test_ca);
        QFETCH(bool, ignore_errors);
        QFETCH(bool, accepted);

        QTemporaryDir certificates;
        testsupport::tls_files files;
        QString error;
        QString ca_file;
        if (from_test_ca)
            QVERIFY2(upload_test::make_ca_certificate(certificates.path(), ca_file, files, error), qPrintable(error));
        else
            QVERIFY2(testsupport::make_self_signed_certificate(certificates.path(), files, &error), qPrintable(error));
        const QSslConfiguration original = QSslConfiguration::defaultConfiguration();
        if (from_test_ca) {
            QSslConfiguration trusting = original;
            trusting.addCaCertificates(QSslCertificate::fromPath(ca_file));
            QSslConfiguration::setDefaultConfiguration(trusting);
        }
        const int port = upload_test::start_listener(server, &files);
        QVERIFY(port > 0);
        ignore_ssl = ignore_errors;
        const qint64 since = testsupport::last_journal_id();

        // A refused server is passed over for the next target: the raw listener here.
        QVERIFY(server.add_raw_script(
            testsupport::raw_script().expect("\n\n").write("HTTP/1.1 100 Continue\r\n\r\n").hold()));
        start({target("https", port), target("http", server.raw_port())});
        if (accepted) {
            QTRY_COMPARE_WITH_TIMEOUT(seen.started, 1, event_timeout_ms);
            QList<upload_test::upload> uploads;
            QTRY_VERIFY_WITH_TIMEOUT(!(uploads = upload_test::uploads(server)).isEmpty()
                                         && !uploads.last().head.isEmpty(),
                                     event_timeout_ms);
            const QByteArray credentials = (login + ':' + password).toUtf8().toBase64();
            QVERIFY2(uploads.last().head.contains("\nAuthorization: Basic " + credentials + "\n"),
                     uploads.last().head.constData());
            QVERIFY(server.raw_connections().isEmpty());
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(seen.started, 1, event_timeout_ms);
            QVERIFY(journal_since(since).contains(QStringLiteral("Error connecting to 127.0.0.1:%1").arg(port)));
            const auto raw = server.raw_connections();
            QCOMPARE(raw.size(), 1);
            QVERIFY(raw.first().received.startsWith("PUT /camera/42/upload/online HTTP/1.1\n"));
        }
        stop_recorder();
        QSslConfiguration::setDefaultConfiguration(original);
        QCOMPARE(seen.stopped, 1);
        QCOMPARE(seen.errors.size(), 0);
        QVERIFY(upload_test::start_listener(server) > 0); // plain again for the next tests
    }

    void no_usable_target_data()
    {
        QTest::addColumn<bool>("silent_listener");
        QTest::addColumn<QString>("logged");
        QTest::newRow("nothing listening") << false << QStringLiteral("Error connecting to 127.0.0.1:%1");
        QTest::newRow("listener never answers") << true << QStringLiteral("socket not ready read");
    }

    void no_usable_target()
    {
        QFETCH(bool, silent_listener);
        QFETCH(QString, logged);
        int port = testsupport::closed_port();
        if (silent_listener) {
            port = upload_test::start_listener(server);
            upload_test::mode silent;
            silent.silent = true;
            QVERIFY(upload_test::set_mode(server, silent));
            times.wait_ms = 300;
        }
        const qint64 since = testsupport::last_journal_id();
        start({target("http", port)});
        QTRY_COMPARE_WITH_TIMEOUT(seen.errors.size(), 1, event_timeout_ms);
        QCOMPARE(seen.errors.first(), QString());
        QVERIFY(journal_since(since).contains(logged.contains('%') ? logged.arg(port) : logged));
        stop_recorder();
        QCOMPARE(seen.started, 0);
        QCOMPARE(seen.stopped, 0);
    }

    // The watch timers: a capture that dries up, and the hourly reconnect.
    void timers_report_errors_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("no_data_ms");
        QTest::addColumn<int>("reconnect_ms");
        QTest::addColumn<QString>("logged");
        QTest::addColumn<QString>("error");
        QTest::newRow("capture dries up") << drying_source << 500 << 3600000 << QStringLiteral("Ошибка захвата экрана")
                                          << QString();
        QTest::newRow("reconnect interval") << test_source << 5000 << 1500 << QStringLiteral("reconnect timeout")
                                            << QStringLiteral("reconnect");
    }

    void timers_report_errors()
    {
        QFETCH(QString, source);
        QFETCH(int, no_data_ms);
        QFETCH(int, reconnect_ms);
        QFETCH(QString, logged);
        QFETCH(QString, error);
        const int port = upload_test::start_listener(server);
        QVERIFY(port > 0);
        capture.input = source;
        times.no_data_ms = no_data_ms;
        times.reconnect_ms = reconnect_ms;
        const qint64 since = testsupport::last_journal_id();
        start({target("http", port)});
        // The watch timers run from the start: the start is reported first.
        QTRY_COMPARE_WITH_TIMEOUT(seen.started, 1, event_timeout_ms);
        QTRY_COMPARE_WITH_TIMEOUT(seen.errors.size(), 1, event_timeout_ms);
        QCOMPARE(seen.errors.first(), error);
        QCOMPARE(seen.started, 1);
        QVERIFY(journal_since(since).contains(logged));
        stop_recorder();
        QCOMPARE(seen.stopped, 1);
    }

    // The statistics line and the hourly reconnect keep the recorder's clock: the
    // hour passes without waiting for it.
    void timers_keep_the_clock()
    {
        clock = &manual;
        const int port = upload_test::start_listener(server);
        times.no_data_ms = 2 * times.reconnect_ms; // packets come in real time only
        const qint64 since = testsupport::last_journal_id();
        start({target("http", port)});
        QTRY_COMPARE_WITH_TIMEOUT(seen.started, 1, event_timeout_ms);
        // Repeated lines fold into one record: each check looks past a mark record.
        const auto statistics_line_since = [](qint64 mark) {
            for (const QString& line : journal_since(mark))
                if (line.startsWith(QStringLiteral("Запись экрана отправлено:")))
                    return true;
            return false;
        };
        qint64 mark = testsupport::journal_mark();
        manual.advance(times.statistics_ms - 1);
        QVERIFY(!statistics_line_since(mark));
        manual.advance(1);
        QVERIFY(statistics_line_since(mark));
        mark = testsupport::journal_mark();
        manual.advance(times.statistics_ms);
        QVERIFY(statistics_line_since(mark));
        manual.advance(times.reconnect_ms - 2 * times.statistics_ms - 1);
        QCoreApplication::sendPostedEvents(this);
        QVERIFY(seen.errors.isEmpty());
        manual.advance(1);
        QCoreApplication::sendPostedEvents(this);
        QCOMPARE(seen.errors, QStringList{QStringLiteral("reconnect")});
        QVERIFY(journal_since(since).contains(QStringLiteral("reconnect timeout")));
        // The statistics and reconnect timers stopped with it.
        mark = testsupport::journal_mark();
        manual.advance(times.reconnect_ms);
        QCoreApplication::sendPostedEvents(this);
        QCOMPARE(seen.errors.size(), 1);
        QVERIFY(!statistics_line_since(mark));
    }

    // stop does not wait out a stalled upload: every wait looks at the stop flag. The
    // socket waits here are ten minutes, past the test's time-out.
    void stop_ends_a_stalled_upload_data()
    {
        QTest::addColumn<bool>("answered");
        QTest::newRow("body no longer read") << true;
        QTest::newRow("answer never comes") << false;
    }

    void stop_ends_a_stalled_upload()
    {
        QFETCH(bool, answered);
        const int port = upload_test::start_listener(server);
        upload_test::mode stalled;
        stalled.read_body = false;
        stalled.silent = !answered;
        QVERIFY(upload_test::set_mode(server, stalled));
        times.wait_ms = 600000;
        // A worker held in a socket write reads no more pictures: the no-data timer
        // tells when the upload has stalled.
        times.no_data_ms = 1000;
        const qint64 since = testsupport::last_journal_id();
        start({target("http", port)});
        QTRY_VERIFY_WITH_TIMEOUT(!upload_test::uploads(server).isEmpty()
                                     && !upload_test::uploads(server).last().head.isEmpty(),
                                 event_timeout_ms);
        if (answered) {
            QTRY_COMPARE_WITH_TIMEOUT(seen.started, 1, event_timeout_ms);
            QTRY_COMPARE_WITH_TIMEOUT(seen.errors.size(), 1, 2 * event_timeout_ms);
            QVERIFY(journal_since(since).contains(QStringLiteral("Ошибка захвата экрана")));
        }
        stop_recorder();
        QVERIFY(!screen_recorder::is_running());
        QCOMPARE(seen.stopped, answered ? 1 : 0);
        QCOMPARE(seen.errors.size(), answered ? 1 : 0);
        if (answered)
            QVERIFY(journal_since(since).contains(QStringLiteral("Ошибка ожидания записи в сокет 3 Unknown error")));
    }

    void no_display_no_capture()
    {
        const QByteArray display = qgetenv("DISPLAY");
        qunsetenv("DISPLAY");
        capture = screen_recorder::capture_source();
        const qint64 since = testsupport::last_journal_id();
        start({target("http", testsupport::closed_port())});
        QTRY_COMPARE_WITH_TIMEOUT(seen.errors.size(), 1, event_timeout_ms);
        if (!display.isEmpty())
            qputenv("DISPLAY", display);
        QVERIFY(journal_since(since).contains(QStringLiteral("Ошибка при открытии устройства записи экрана")));
        stop_recorder();
        QCOMPARE(seen.started, 0);
    }
};

VELUNAR_TEST(screen_recorder_test)
#include "test_screen_recorder.moc"
