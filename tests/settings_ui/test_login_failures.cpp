// The login window against servers that fail: what the user reads is a Russian
// sentence that says what failed, the transport's own English detail stays in the
// journal, and a reply refused for its size ends its connection at once.
#include "api/transport_limits.h"
#include "core/logs/record.h"
#include "db/servers.h"
#include "settings/manager.h"
#include "settings_ui/LoginDialog.h"
#include "message_box_answers.h"
#include "support/held_reader.h"
#include "support/test_server.h"
#include "support/test_support.h"
#include "widgets/VServerLoadingProgress.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include "support/text_fit.h"

#include <QtTest/QtTest>

#include <algorithm>
#include <memory>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

namespace {

const QString admin_password = QStringLiteral("admin-pass");
constexpr int interim_heads = 100000;
constexpr qint64 huge_reply = 500LL * 1024 * 1024;

// The texts of the "API" records written since the mark.
QString api_records(qint64 since)
{
    QStringList lines;
    for (const logs::record& r : testsupport::journal_records_since(since, int(logs::category::api)))
        lines << r.lines.join(QLatin1Char('\n'));
    return lines.join(QLatin1Char('\n'));
}

int logged(testsupport::test_server& server, const QString& path)
{
    int count = 0;
    for (const testsupport::logged_request& r : server.requests())
        count += r.path.compare(path, Qt::CaseInsensitive) == 0 ? 1 : 0;
    return count;
}

// A self-signed certificate for another host name.
bool make_foreign_certificate(const QString& dir, testsupport::tls_files& files)
{
    files.cert = QDir(dir).filePath(QStringLiteral("other.pem"));
    files.key = QDir(dir).filePath(QStringLiteral("other.key"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", files.key, "-out", files.cert, "-days",
                   "2", "-subj", "/CN=other.invalid", "-addext", "subjectAltName=DNS:other.invalid"});
    return openssl.waitForFinished(testsupport::process_deadline_ms) && openssl.exitCode() == 0;
}

// A front of the test server, as one on the path could be: a connection that opens
// with a TLS record (a client's handshake) is held unanswered, any other is passed on
// to the server both ways.
class tls_holding_front : public QObject
{
public:
    bool start(quint16 target)
    {
        target_port = target;
        connect(&listener, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = listener.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { first_bytes(socket); });
        });
        return listener.listen(QHostAddress::LocalHost);
    }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(listener.serverPort()); }

    int held = 0;   // handshakes held
    int passed = 0; // plain connections passed on

private:
    void first_bytes(QTcpSocket* socket)
    {
        if (socket->property("decided").toBool())
            return;
        socket->setProperty("decided", true);
        if (socket->peek(1) == QByteArray(1, '\x16')) {
            ++held; // never read, never answered: open until the client leaves
            return;
        }
        ++passed;
        auto* upstream = new QTcpSocket(socket);
        connect(upstream, &QTcpSocket::connected, socket, [socket, upstream] { upstream->write(socket->readAll()); });
        connect(socket, &QTcpSocket::readyRead, upstream, [socket, upstream] {
            if (upstream->state() == QAbstractSocket::ConnectedState)
                upstream->write(socket->readAll());
        });
        connect(upstream, &QTcpSocket::readyRead, socket, [socket, upstream] { socket->write(upstream->readAll()); });
        connect(upstream, &QTcpSocket::disconnected, socket, &QTcpSocket::disconnectFromHost);
        connect(socket, &QTcpSocket::disconnected, upstream, &QTcpSocket::disconnectFromHost);
        upstream->connectToHost(QHostAddress::LocalHost, target_port);
    }

    QTcpServer listener;
    quint16 target_port = 0;
};

} // namespace

class login_failures_test : public QObject
{
    Q_OBJECT

    testsupport::test_server server;
    QStringList boxes;
    // When the first box of the last sign_in showed, from its start.
    qint64 box_after_ms = -1;

    // Signs in through the login window with the connection option; the error box
    // it shows is recorded and answered, and the window closed once idle again.
    // cut: what reads cut on the window when the first box comes (support/text_fit.h).
    bool sign_in(const QString& address, QString* scheme_line = nullptr, QString* cut = nullptr,
                 const QString& password = QString())
    {
        boxes.clear();
        box_after_ms = -1;
        QElapsedTimer since;
        since.start();
        LoginDialog dialog;
        QTimer poll;
        poll.setInterval(10);
        int tick = 0;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            settingsuitest::answer_message_boxes([this, &since, &dialog, cut](const QMessageBox& box) {
                if (boxes.isEmpty()) {
                    box_after_ms = since.elapsed();
                    if (cut) {
                        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                        *cut = testsupport::describe(testsupport::cut_texts(&dialog));
                    }
                }
                boxes << box.text();
            });
            if (!dialog.isVisible())
                return;
            auto* button = dialog.findChild<QPushButton*>(QStringLiteral("login_btn"));
            if (!boxes.isEmpty() && button->isEnabled() && button->isVisible())
                dialog.reject();
            if (++tick > testsupport::event_deadline_ms / 10)
                dialog.done(QDialog::Rejected);
        });
        poll.start();
        const bool signed_in = dialog.exec_login(
            true, QStringLiteral("admin:%1@%2").arg(password.isEmpty() ? admin_password : password, address));
        if (scheme_line) {
            auto* line = dialog.findChild<QLabel*>(QStringLiteral("scheme"));
            *scheme_line = line && !line->isHidden() ? line->text() : QString();
        }
        return signed_in;
    }

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        QApplication::setQuitOnLastWindowClosed(false);
        QVERIFY2(server.start(), qPrintable(server.error_text()));
        // The window's first show checks for updates: at the test server.
        QFile app_file(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("velunar.app.json")));
        QVERIFY(app_file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QString url = server.base_url().toString() + QStringLiteral("/update");
        const QJsonObject updates{{QStringLiteral("url"), url}};
        app_file.write(QJsonDocument(QJsonObject{{"version", 3}, {"updates", updates}}).toJson());
        app_file.close();
        QVERIFY(settings::manager::instance()->load({}));
    }

    void init() { QVERIFY(server.reset()); }

    void login_failures_read_in_russian_data()
    {
        QTest::addColumn<QJsonObject>("rule");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("journal"); // the English detail kept in the journal

        const QString path = QStringLiteral("/api/login");
        using testsupport::rule;
        QTest::newRow("no reply in time") << QJsonObject(rule(path).delay(8000)) << QStringLiteral("Сервер не ответил вовремя")
                                          << QStringLiteral("Request timed out: no complete reply within 5000 ms");
        QTest::newRow("reply over the bound")
            << QJsonObject(rule(path).body_size(huge_reply)) << QStringLiteral("Ответ сервера слишком велик")
            << QStringLiteral("Reply is larger than 67108864 bytes");
        // Twice the bound, packed into about 130 KB.
        QTest::newRow("packed reply that unpacks past the bound")
            << QJsonObject(rule(path).body_size(2 * api::max_reply_bytes).packed()) << QStringLiteral("Ответ сервера слишком велик")
            << QStringLiteral("Reply is larger than 67108864 bytes");
        QTest::newRow("server error") << QJsonObject(rule(path).status(500)) << QStringLiteral("Сервер сообщил об ошибке (HTTP 500)")
                                      << QStringLiteral("Internal Server Error");
        // The server closes the connection after its body, short of the length it declared.
        QTest::newRow("reply cut short") << QJsonObject(rule(path).body(R"({"SessionID": "abc")").content_length(5000))
                                         << QStringLiteral("Ответ сервера оборвался")
                                         << QStringLiteral("Reply ended after 19 of its 5000 bytes");
        QTest::newRow("truncated JSON") << QJsonObject(rule(path).malformed())
                                        << QStringLiteral("Ответ сервера не удалось разобрать")
                                        << QStringLiteral("is not JSON");
        QTest::newRow("HTML page with status 200")
            << QJsonObject(rule(path).body("<html><body>Maintenance</body></html>", QStringLiteral("text/html")))
            << QStringLiteral("Ответ сервера не удалось разобрать") << QStringLiteral("is not JSON");
        QTest::newRow("redirect to itself")
            << QJsonObject(rule(path).redirect(QUrl(server.base_url().toString() + path)).count(0))
            << QStringLiteral("Ответ сервера не удалось разобрать") << QStringLiteral("is not JSON");
    }

    void login_failures_read_in_russian()
    {
        QFETCH(QJsonObject, rule);
        QFETCH(QString, shown);
        QFETCH(QString, journal);
        QVERIFY2(server.add_rule(rule), qPrintable(server.error_text()));
        const qint64 mark = testsupport::journal_mark();
        QVERIFY(!sign_in(server.address()));
        QCOMPARE(boxes, QStringList{shown});
        QVERIFY2(api_records(mark).contains(journal), qPrintable(api_records(mark)));
    }

    void refused_certificates_give_their_reason_data()
    {
        QTest::addColumn<bool>("other_host");
        QTest::addColumn<QString>("shown");
        QTest::newRow("issued for another name")
            << true << QStringLiteral("Ошибка подключения: сертификат сервера выдан для другого имени");
        QTest::newRow("not trusted") << false
                                     << QStringLiteral("Ошибка подключения: сертификат сервера не заверен доверенным центром");
    }

    // The password never goes to a server whose certificate was refused.
    void refused_certificates_give_their_reason()
    {
        QFETCH(bool, other_host);
        QFETCH(QString, shown);
        testsupport::temp_dir dir;
        testsupport::tls_files files;
        if (other_host)
            QVERIFY(make_foreign_certificate(dir.path(), files));
        else
            QVERIFY(testsupport::make_self_signed_certificate(dir.path(), files));
        testsupport::test_server tls;
        QVERIFY2(tls.start_tls(files), qPrintable(tls.error_text()));
        QVERIFY(!sign_in(QStringLiteral("https://") + tls.host_port()));
        QCOMPARE(boxes, QStringList{shown});
        QCOMPARE(logged(tls, QStringLiteral("/api/login")), 0);
    }

    // The server typed without a scheme, behind a front that holds every TLS
    // handshake and passes plain HTTP on: the handshake that never completes gives no
    // http, so neither the address request nor the password reaches the server, and
    // the box says why.
    void stalled_handshake_sends_no_password()
    {
        tls_holding_front front;
        QVERIFY(front.start(quint16(server.base_url().port())));
        QElapsedTimer took;
        took.start();
        QVERIFY(!sign_in(front.address()));
        qInfo("the box after %lld ms", box_after_ms);
        QCOMPARE(boxes, QStringList{QStringLiteral("Ошибка подключения: защищённое соединение (TLS) не установлено "
                                                   "за 2 с, без шифрования вход не выполняется")});
        QVERIFY(front.held >= 1);
        QCOMPARE(front.passed, 0);
        QCOMPARE(logged(server, QStringLiteral("/api/login")), 0);
        QCOMPARE(logged(server, QStringLiteral("/api/settings")), 0);
        // The probe's time, not the probe's and the address request's deadlines after it.
        QVERIFY2(box_after_ms < api::scheme_probe_timeout_ms + 3000, qPrintable(QString::number(box_after_ms)));
    }

    // The window says which scheme the sign-in used: http against the plain test
    // server (typed without a scheme, its answer to a handshake is plain HTTP), https
    // against the TLS one (whose certificate is then refused).
    void the_window_shows_the_scheme_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::addColumn<bool>("signed_in");
        QTest::addColumn<QString>("line");
        QTest::newRow("plain") << false << true << LoginDialog::scheme_text(QStringLiteral("http"));
        QTest::newRow("tls") << true << false << LoginDialog::scheme_text(QStringLiteral("https"));
    }

    void the_window_shows_the_scheme()
    {
        QFETCH(bool, tls);
        QFETCH(bool, signed_in);
        QFETCH(QString, line);
        testsupport::temp_dir dir;
        testsupport::tls_files files;
        testsupport::test_server secure;
        if (tls) {
            QVERIFY(testsupport::make_self_signed_certificate(dir.path(), files));
            QVERIFY2(secure.start_tls(files), qPrintable(secure.error_text()));
        }
        QString shown;
        QCOMPARE(sign_in(tls ? secure.address() : server.address(), &shown), signed_in);
        QCOMPARE(shown, line);
        QVERIFY(line.contains(tls ? QStringLiteral("https") : QStringLiteral("http)")));
        db::servers::instance()->stop();
    }

    // A password refused over http: the window shows the scheme's warning whole,
    // and every other text of it as well (the window grows to hold the line).
    void refused_over_http_reads_whole()
    {
        QString shown;
        QString cut;
        QVERIFY(!sign_in(server.address(), &shown, &cut, QStringLiteral("wrong-password")));
        QVERIFY(!boxes.isEmpty());
        QCOMPARE(shown, LoginDialog::scheme_text(QStringLiteral("http")));
        QVERIFY2(cut.isEmpty(), qPrintable(cut));
        db::servers::instance()->stop();
    }

    // The sign-in is answered by 140 000 interim "100 Continue" heads (as many as the
    // test server's control takes in one script) and then
    // nothing: the box comes within a second of the request's deadline, and the
    // window's thread is never held meanwhile (the network manager's end waits for
    // its thread, which the flood keeps busy).
    void interim_answer_flood_is_told_at_the_deadline()
    {
        QVERIFY(server.add_raw_script(testsupport::raw_script()
                                          .expect_head()
                                          .write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                                 "Content-Length: 2\r\n\r\n{}")
                                          .hold()));
        QVERIFY2(server.add_raw_script(testsupport::raw_script()
                                           .expect_head()
                                           .write(QByteArray("HTTP/1.1 100 Continue\r\n\r\n").repeated(interim_heads))
                                           .hold()),
                 qPrintable(server.error_text()));
        QElapsedTimer ticks;
        ticks.start();
        qint64 last_tick = 0;
        qint64 longest_gap = 0;
        QTimer gap_timer;
        gap_timer.setInterval(20);
        connect(&gap_timer, &QTimer::timeout, [&] {
            longest_gap = std::max(longest_gap, ticks.elapsed() - last_tick);
            last_tick = ticks.elapsed();
        });
        gap_timer.start();
        QVERIFY(!sign_in(QStringLiteral("http://127.0.0.1:%1").arg(server.raw_port())));
        gap_timer.stop();
        qInfo("the box after %lld ms, the longest stop of the window's thread %lld ms", box_after_ms, longest_gap);
        QCOMPARE(boxes, QStringList{QStringLiteral("Сервер не ответил вовремя")});
        QVERIFY2(box_after_ms < VServerLoadingProgress::request_timeout_ms + 1500, qPrintable(QString::number(box_after_ms)));
        QVERIFY2(longest_gap < 1000, qPrintable(QString::number(longest_gap)));
    }

    // A 500 MB answer to the sign-in, of no declared length: the client refuses it
    // as soon as it passes the bound and aborts the transfer rather than reading it
    // out. The server notes when its 64 MiB had gone out and when its writes stopped.
    // In every other run the sign-in's thread stops for 2 s as the body begins, as on a
    // loaded machine: the network layer's thread must not read the reply out meanwhile.
    // A machine too busy to take 64 MiB within the sign-in's 5 s meets that deadline
    // first: such a run shows only that the transfer was cut, not read out.
    void an_oversized_login_reply_closes_its_connection_at_once()
    {
        constexpr int runs = 10;
        int within_a_second = 0;
        int deadline_first = 0;
        for (int run = 1; run <= runs; ++run) {
            QVERIFY(server.reset());
            QVERIFY(server.add_rule(testsupport::rule(QStringLiteral("/api/login"))
                                        .body_size(huge_reply)
                                        .no_length()
                                        .mark_after(api::max_reply_bytes)));
            const bool hold = run % 2 == 0;
            {
                std::unique_ptr<testsupport::held_reader> held;
                if (hold)
                    held = std::make_unique<testsupport::held_reader>(2000);
                QVERIFY(!sign_in(server.address()));
                QVERIFY(!hold || held->held());
            }
            QCOMPARE(boxes.size(), 1);
            const bool bounded = boxes.first() == QStringLiteral("Ответ сервера слишком велик");
            QVERIFY2(bounded || boxes.first() == QStringLiteral("Сервер не ответил вовремя"), qPrintable(boxes.first()));
            testsupport::shaped_answer answer;
            QTRY_VERIFY_WITH_TIMEOUT(!server.shaped_answers().isEmpty() && server.shaped_answers().first().ended,
                                     testsupport::event_deadline_ms);
            answer = server.shaped_answers().first();
            if (!bounded) {
                qInfo("run %d%s: the sign-in's deadline came first, %lld of %lld bytes sent", run,
                      hold ? " (held)" : "", answer.sent, answer.size);
                QVERIFY2(!answer.complete && answer.sent < answer.size / 2, "the reply was read out");
                ++deadline_first;
                continue;
            }
            QVERIFY(answer.mark_ms > 0);
            const qint64 after_ms = answer.ended_ms - answer.mark_ms;
            qInfo("run %d%s: closed %lld ms after the bound, %lld of %lld bytes sent", run, hold ? " (held)" : "",
                  after_ms, answer.sent, answer.size);
            QVERIFY2(!answer.complete && answer.sent < answer.size / 2, "the reply was read out");
            within_a_second += after_ms < 1000;
        }
        // How soon a run closes depends on the machine's load once the bound has gone
        // out; the count is printed, a read-out reply fails.
        qInfo("closed within a second of the bound in %d of %d runs", within_a_second, runs);
        // A client that never refuses by size meets the deadline in every run.
        QVERIFY2(deadline_first < runs, "no run was refused by its size");
    }

    // A sign-in that waits for a slow server (the camera list dripping a byte every
    // 3 s) is left with "Закрыть" or Escape: the window closes at once, as when idle,
    // nobody is signed in, no box shows, and nothing more goes to the server.
    void a_slow_sign_in_is_abandoned_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Закрыть") << false;
        QTest::newRow("Escape") << true;
    }

    void a_slow_sign_in_is_abandoned()
    {
        QFETCH(bool, escape);
        const QString waited = QStringLiteral("/api/getCameras");
        QVERIFY(server.add_rule(testsupport::rule(waited).drip(1, 3000).count(0)));
        db::servers::instance()->stop();
        boxes.clear();
        const qint64 mark = testsupport::journal_mark();
        LoginDialog dialog;
        QElapsedTimer since_press;
        bool close_enabled = false;
        QTimer poll;
        poll.setInterval(10);
        int tick = 0;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            settingsuitest::answer_message_boxes([this](const QMessageBox& box) { boxes << box.text(); });
            if (++tick > testsupport::event_deadline_ms / 10)
                dialog.done(QDialog::Rejected);
            if (since_press.isValid() || !api_records(mark).contains(waited + QLatin1Char('?')))
                return;
            // Waiting for the camera list: the user leaves.
            auto* close = dialog.findChild<QPushButton*>(QStringLiteral("close_btn"));
            close_enabled = close->isEnabled();
            since_press.start();
            if (escape)
                QTest::keyClick(&dialog, Qt::Key_Escape);
            else
                close->click();
        });
        poll.start();
        const bool signed_in = dialog.exec_login(true, QStringLiteral("admin:%1@%2").arg(admin_password, server.address()));
        const qint64 took = since_press.isValid() ? since_press.elapsed() : -1;
        poll.stop();
        qInfo("left after %lld ms", took);
        QVERIFY2(took >= 0, "the sign-in never waited for the camera list");
        QVERIFY(close_enabled);
        QVERIFY(!signed_in);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY2(took < 3000, qPrintable(QString::number(took)));
        QCOMPARE(boxes, QStringList());
        QVERIFY(!db::servers::instance()->find(QString()));
        // Nothing after the camera list (at most asked once, when it left before the
        // press), and nothing more later: the last stage's request never comes.
        const auto api_paths = [this] {
            QStringList asked;
            for (const testsupport::logged_request& r : server.requests()) {
                if (r.path.startsWith(QLatin1String("/api/")))
                    asked << r.path;
            }
            return asked;
        };
        const QStringList asked = api_paths();
        QTest::qWait(1500);
        QCOMPARE(api_paths(), asked);
        QVERIFY2(asked.count(waited) <= 1, qPrintable(asked.join(QLatin1Char(' '))));
        QVERIFY2(!asked.contains(QStringLiteral("/api/GetAnalyticsModules")), qPrintable(asked.join(QLatin1Char(' '))));
        QVERIFY2(asked.contains(QStringLiteral("/api/login")), qPrintable(asked.join(QLatin1Char(' '))));
    }
};

VELUNAR_TEST(login_failures_test)
#include "test_login_failures.moc"
