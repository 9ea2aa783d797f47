// The main window over a server that fails after the sign-in: a camera list that did
// not come is told with its server and reason and asked for again on a back-off of its
// own until the tree fills; a server that refuses every request of the session is told
// once.
#include "mainwindow_fixture.h"
#include "api/client.h"
#include "db/server.h"
#include "db/servers.h"
#include "events/VMessages.h"
#include "mainwindow/MainWindow.h"
#include "sidenav/sidenav_model.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtCore/QElapsedTimer>
#include <QtTest/QtTest>
#include <QtWidgets/QListWidget>

namespace {

using node_tag = sidenav_model::node_tag;
using tag = sidenav_model::tag_compound;

// Every line of the system messages, in order.
QStringList message_lines(MainWindow& window)
{
    QStringList out;
    QListWidget* list = window.messagesDialog()->history();
    for (int row = 0; row < list->count(); ++row)
        out << list->item(row)->text();
    return out;
}

int lines_containing(const QStringList& lines, const QString& text)
{
    int n = 0;
    for (const QString& line : lines)
        n += line.contains(text) ? 1 : 0;
    return n;
}

// The elements below the main server's element of the camera tree.
int main_server_rows(MainWindow& window)
{
    return window.model()->rowCount(window.model()->index_of(tag(node_tag::cameras_server, 0)));
}

} // namespace

class main_window_server_failures_test : public QObject
{
    Q_OBJECT

    testsupport::test_server server;

    // Signs in as the login window does (add, then start), with the availability
    // check and the camera list's back-off every 300 ms unless given.
    bool sign_in(QString& error, const db::servers::timer_intervals& given = quick_intervals())
    {
        db::servers* registry = db::servers::instance();
        registry->set_intervals(given);
        if (!registry->add(QString(), server.address(), QStringLiteral("admin"), QStringLiteral("admin-pass"), error,
                           {}, {}, 5000))
            return false;
        registry->start({});
        return true;
    }

    static db::servers::timer_intervals quick_intervals()
    {
        db::servers::timer_intervals intervals;
        intervals.first_check_ms = 300;
        intervals.check_ms = 300;
        intervals.camera_retry_ms = {300};
        return intervals;
    }

    int camera_requests()
    {
        int n = 0;
        for (const testsupport::logged_request& r : server.requests())
            n += r.path.compare(QStringLiteral("/api/getCameras"), Qt::CaseInsensitive) == 0 ? 1 : 0;
        return n;
    }

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        QVERIFY2(server.start(), qPrintable(server.error_text()));
    }

    void init() { QVERIFY(server.reset()); }

    void cleanup()
    {
        db::servers::instance()->stop();
        mainwindowtest::clear_registry();
    }

    void a_missing_camera_list_is_told_and_fetched_again_data()
    {
        QTest::addColumn<QJsonObject>("rule");
        QTest::addColumn<QString>("reason");
        const QString path = QStringLiteral("/api/getCameras");
        using testsupport::rule;
        const QString not_understood = QStringLiteral("Ответ сервера не удалось разобрать");
        QTest::newRow("truncated JSON") << QJsonObject(rule(path).malformed()) << not_understood;
        QTest::newRow("100 000 nesting levels")
            << QJsonObject(rule(path).body(QByteArray(100000, '[') + QByteArray(100000, ']'))) << not_understood;
        QTest::newRow("HTML page with status 200")
            << QJsonObject(rule(path).body("<html><body>Maintenance</body></html>", QStringLiteral("text/html")))
            << not_understood;
        QTest::newRow("a redirect to itself")
            << QJsonObject(rule(path).redirect(QUrl(server.base_url().toString() + path))) << not_understood;
        QTest::newRow("server error") << QJsonObject(rule(path).status(500))
                                      << QStringLiteral("Сервер сообщил об ошибке (HTTP 500)");
        QTest::newRow("over the size bound")
            << QJsonObject(rule(path).body_size(500LL * 1024 * 1024)) << QStringLiteral("Ответ сервера слишком велик");
        // Half of a whole camera list, then the connection closed.
        QTest::newRow("half its declared length")
            << QJsonObject(rule(path).body(R"([{"CameraID": 1, "Name": "Вход"}])").content_length(70))
            << QString();
    }

    void a_missing_camera_list_is_told_and_fetched_again()
    {
        QFETCH(QJsonObject, rule);
        QFETCH(QString, reason);
        // Every answer so, until the server is reset.
        rule.insert(QStringLiteral("count"), 0);
        QVERIFY2(server.add_rule(rule), qPrintable(server.error_text()));
        QString error;
        QVERIFY2(sign_in(error), qPrintable(error));
        QVERIFY(db::servers::instance()->find(QString())->cameras_missing());

        MainWindow window;
        const QString told = QStringLiteral("Не удалось загрузить список камер сервера «%1»: ").arg(server.host_port());
        const QStringList lines = message_lines(window);
        QVERIFY2(lines_containing(lines, told) == 1, qPrintable(lines.join('\n')));
        if (!reason.isEmpty())
            QCOMPARE(lines_containing(lines, told + reason + QStringLiteral(". ")), 1);
        QCOMPARE(main_server_rows(window), 0);

        // Asked again on its back-off; once the server answers, the tree fills.
        const auto asked = [this] {
            int n = 0;
            for (const testsupport::logged_request& r : server.requests())
                n += r.path.compare(QStringLiteral("/api/getCameras"), Qt::CaseInsensitive) == 0 ? 1 : 0;
            return n;
        };
        QTRY_VERIFY_WITH_TIMEOUT(asked() >= 3, testsupport::event_deadline_ms);
        QCOMPARE(main_server_rows(window), 0);
        QVERIFY(server.reset());
        QTRY_VERIFY_WITH_TIMEOUT(main_server_rows(window) > 0, testsupport::event_deadline_ms);
        QVERIFY(!db::servers::instance()->find(QString())->cameras_missing());
        QCOMPARE(db::servers::instance()->find(QString())->camera_name(2), QStringLiteral("Парковка"));
        QCOMPARE(lines_containing(message_lines(window),
                                  QStringLiteral("Список камер сервера «%1» загружен.").arg(server.host_port())),
                 1);
        QCOMPARE(lines_containing(message_lines(window), told), 1);
    }

    // Until the list comes it is asked for again and again; it is told once.
    void a_camera_list_that_keeps_failing_is_told_once()
    {
        QVERIFY(server.add_rule(testsupport::rule(QStringLiteral("/api/getCameras")).status(503).count(4)));
        QString error;
        QVERIFY2(sign_in(error), qPrintable(error));
        MainWindow window;
        const auto asked = [this] {
            int n = 0;
            for (const testsupport::logged_request& r : server.requests())
                n += r.path.compare(QStringLiteral("/api/getCameras"), Qt::CaseInsensitive) == 0 ? 1 : 0;
            return n;
        };
        QTRY_VERIFY_WITH_TIMEOUT(main_server_rows(window) > 0, testsupport::event_deadline_ms);
        QVERIFY2(asked() >= 5, qPrintable(QString::number(asked())));
        QCOMPARE(lines_containing(message_lines(window), QStringLiteral("Не удалось загрузить список камер")), 1);
    }

    // A list that fails three times and then comes fills the tree without a click, on
    // its own back-off: the periodic availability check never comes within the test,
    // and the three delays have passed before the list comes.
    void a_camera_list_fills_the_tree_on_its_own_back_off()
    {
        QVERIFY(server.add_rule(testsupport::rule(QStringLiteral("/api/getCameras")).status(503).count(3)));
        db::servers::timer_intervals intervals;
        intervals.check_ms = 3600 * 1000;
        intervals.camera_retry_ms = {400, 800, 1200};
        QElapsedTimer since_sign_in;
        since_sign_in.start();
        QString error;
        QVERIFY2(sign_in(error, intervals), qPrintable(error));
        MainWindow window;
        QCOMPARE(main_server_rows(window), 0);
        QTRY_VERIFY_WITH_TIMEOUT(main_server_rows(window) > 0, testsupport::event_deadline_ms);
        QVERIFY2(since_sign_in.elapsed() >= 400 + 800 + 1200, qPrintable(QString::number(since_sign_in.elapsed())));
        QCOMPARE(camera_requests(), 4);
        QCOMPARE(lines_containing(message_lines(window),
                                  QStringLiteral("Список камер сервера «%1» загружен.").arg(server.host_port())),
                 1);
    }

    // The list comes again while the window is still being built, after its tree
    // was made without it: the tree fills all the same, and the user is told.
    void a_camera_list_that_comes_while_the_window_builds_fills_the_tree()
    {
        const QString preset_path = QStringLiteral("/api/GetAccountPreset");
        QVERIFY(server.add_rule(testsupport::rule(QStringLiteral("/api/getCameras")).status(503).count(0)));
        // The window's first request after its camera tree is held, so that the list is asked for during it.
        QVERIFY(server.add_rule(testsupport::rule(preset_path).delay(1500).count(1)));
        QString error;
        QVERIFY2(sign_in(error), qPrintable(error));

        // Once the held request has reached the server, the list is answered again.
        QTimer answer_again;
        bool busy = false;
        bool answering = false;
        connect(&answer_again, &QTimer::timeout, this, [&] {
            if (busy || answering)
                return;
            busy = true;
            for (const testsupport::logged_request& r : server.requests()) {
                if (r.path.compare(preset_path, Qt::CaseInsensitive) == 0) {
                    answering = server.reset();
                    break;
                }
            }
            busy = false;
        });
        answer_again.start(20);
        MainWindow window;
        answer_again.stop();
        QVERIFY(answering);
        QVERIFY(!db::servers::instance()->find(QString())->cameras_missing());
        QTRY_VERIFY_WITH_TIMEOUT(main_server_rows(window) > 0, testsupport::event_deadline_ms);
        QCOMPARE(lines_containing(message_lines(window), QStringLiteral("Не удалось загрузить список камер")), 1);
        QCOMPARE(lines_containing(message_lines(window),
                                  QStringLiteral("Список камер сервера «%1» загружен.").arg(server.host_port())),
                 1);
    }

    // Every request of the session answered 401: one line for the user, and the
    // client signs in again by itself once the server lets it.
    void a_server_that_refuses_the_session_is_told_once()
    {
        QString error;
        QVERIFY2(sign_in(error), qPrintable(error));
        db::server* main_server = db::servers::instance()->find(QString());
        MainWindow window;
        const QString before = main_server->api()->getSessionID();
        QVERIFY(server.add_rule(testsupport::rule(QStringLiteral("*")).status(401).count(0)));
        for (int i = 0; i < 3; ++i)
            QVERIFY(!main_server->api()->getCurrentTime().isValid());
        const QString told = QStringLiteral("Сервер «%1» не принимает сеанс работы. Программа входит на сервер заново.")
                                 .arg(server.host_port());
        QTRY_COMPARE_WITH_TIMEOUT(lines_containing(message_lines(window), told), 1, testsupport::event_deadline_ms);

        // The server lets the client in again: the client signs in anew. The first request
        // may still carry a refused session, or find the new one a sign-in already under
        // way has brought.
        QVERIFY(server.reset());
        QTRY_VERIFY_WITH_TIMEOUT(main_server->api()->getCurrentTime().isValid(), testsupport::event_deadline_ms);
        QVERIFY(main_server->api()->getSessionID() != before);
        QCoreApplication::processEvents();
        QCOMPARE(lines_containing(message_lines(window), told), 1);
    }
};

VELUNAR_TEST(main_window_server_failures_test)
#include "test_server_failures.moc"
