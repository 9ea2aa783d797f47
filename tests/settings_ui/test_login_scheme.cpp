// The login window and the scheme of a sign-in: the password goes over http only
// where the user chose it. A front before the test servers plays whoever is on the
// path: it spoils the TLS handshake and passes plain HTTP on to the plain server,
// whose request log tells whether the password reached it.
#include "db/servers.h"
#include "settings/manager.h"
#include "settings/user_settings.h"
#include "settings_ui/LoginDialog.h"
#include "support/test_server.h"
#include "support/test_support.h"
#include "support/tls_front.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QRandomGenerator>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslConfiguration>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

namespace {

const QString admin_password = QStringLiteral("admin-pass");

settings::manager* settings_manager()
{
    return settings::manager::instance();
}

// Requests to the path that carry a password.
int with_password(testsupport::test_server& server, const QString& path = QStringLiteral("/api/login"))
{
    int count = 0;
    for (const testsupport::logged_request& r : server.requests())
        count += r.path.compare(path, Qt::CaseInsensitive) == 0 && r.has(QStringLiteral("Password")) ? 1 : 0;
    return count;
}

// One box as it showed.
struct box_seen {
    QString text;
    bool question = false;          // Yes and No
    bool no_by_default = false;
};

} // namespace

class login_scheme_test : public QObject
{
    Q_OBJECT

    testsupport::test_server plain;
    testsupport::test_server secure;
    testsupport::temp_dir certificate_dir;
    QList<box_seen> boxes;
    QString scheme_line;

    // Runs the login window: automatic (force-login) or by a click on the sign-in
    // button. A question is answered `answer`, any other box Ok; the window is closed
    // once idle after a box, or after the deadline.
    bool run(const QString& connection, bool automatic, QMessageBox::StandardButton answer = QMessageBox::No,
             bool end_while_asked = false)
    {
        boxes.clear();
        scheme_line.clear();
        LoginDialog dialog;
        QTimer poll;
        poll.setInterval(10);
        int tick = 0;
        bool clicked = false;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(window);
                if (!box || !box->isVisible() || box->property("answered").toBool())
                    continue;
                box->setProperty("answered", true);
                box_seen seen;
                seen.text = box->text();
                seen.question = box->button(QMessageBox::Yes) && box->button(QMessageBox::No);
                seen.no_by_default = box->defaultButton() == box->button(QMessageBox::No);
                boxes << seen;
                // What the program does on a signal: the window ends, the box after it.
                if (seen.question && end_while_asked)
                    dialog.done(QDialog::Rejected);
                QAbstractButton* button = box->button(seen.question ? answer : QMessageBox::Ok);
                QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection);
            }
            if (!dialog.isVisible())
                return;
            auto* button = dialog.findChild<QPushButton*>(QStringLiteral("login_btn"));
            const bool idle = button->isEnabled() && button->isVisible();
            if (!automatic && !clicked && idle) {
                clicked = true;
                // Queued: the poll goes on while the sign-in runs.
                QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection);
                return;
            }
            auto* line = dialog.findChild<QLabel*>(QStringLiteral("scheme"));
            if (line && !line->isHidden())
                scheme_line = line->text();
            if (!boxes.isEmpty() && idle && clicked == !automatic)
                dialog.reject();
            if (++tick > testsupport::event_deadline_ms / 10)
                dialog.done(QDialog::Rejected);
        });
        poll.start();
        return dialog.exec_login(automatic, connection);
    }

    QStringList texts() const
    {
        QStringList out;
        for (const box_seen& b : boxes)
            out << b.text;
        return out;
    }

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        QApplication::setQuitOnLastWindowClosed(false);
        QVERIFY2(plain.start(), qPrintable(plain.error_text()));
        testsupport::tls_files files;
        QVERIFY(testsupport::make_self_signed_certificate(certificate_dir.path(), files));
        QVERIFY2(secure.start_tls(files), qPrintable(secure.error_text()));
        // The test trusts the TLS server's certificate as a system authority would.
        QSslConfiguration trusted = QSslConfiguration::defaultConfiguration();
        QList<QSslCertificate> authorities = trusted.caCertificates();
        authorities << QSslCertificate::fromPath(files.cert);
        trusted.setCaCertificates(authorities);
        QSslConfiguration::setDefaultConfiguration(trusted);
        // The window's first show checks for updates: at the plain test server.
        QFile app_file(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("velunar.app.json")));
        QVERIFY(app_file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QString url = plain.base_url().toString() + QStringLiteral("/update");
        const QJsonObject updates{{QStringLiteral("url"), url}};
        app_file.write(QJsonDocument(QJsonObject{{"version", 3}, {"updates", updates}}).toJson());
        app_file.close();
        QVERIFY(settings_manager()->load({}));
    }

    void init()
    {
        settings_manager()->set_current_account(settings::account());
        QVERIFY(plain.reset());
        QVERIFY(secure.reset());
    }

    // A server that spoke TLS keeps it: the first sign-in, typed without a scheme,
    // goes over https and the account keeps "https://"; at the next automatic
    // sign-in the front spoils the handshake and passes plain HTTP on. No password
    // reaches the plain port, and the window says why.
    void tls_server_keeps_tls_data()
    {
        QTest::addColumn<int>("spoiled");
        QTest::newRow("answered with plain HTTP") << int(testsupport::tls_front::handshake::answer_http);
        QTest::newRow("reset") << int(testsupport::tls_front::handshake::reset);
        QTest::newRow("closed") << int(testsupport::tls_front::handshake::close);
    }

    void tls_server_keeps_tls()
    {
        QFETCH(int, spoiled);
        testsupport::tls_front front;
        QVERIFY(front.start(quint16(secure.port()), quint16(plain.port())));
        QVERIFY(run(QStringLiteral("admin:%1@%2").arg(admin_password, front.address()), true));
        QCOMPARE(with_password(secure), 1);
        const settings::account first = settings_manager()->current_account();
        QCOMPARE(first.server, QStringLiteral("https://") + front.address());
        int kept = 0;
        for (const settings::account& a : settings_manager()->stored_accounts(front.address()))
            kept += a.login == QLatin1String("admin") ? 1 : 0;
        QCOMPARE(kept, 1);

        front.mode = testsupport::tls_front::handshake(spoiled);
        QVERIFY(!run(QString(), true));
        qInfo("password requests on the plain port: %d, boxes: %s", with_password(plain),
              qPrintable(texts().join(QLatin1String(" | "))));
        QCOMPARE(with_password(plain), 0);
        QCOMPARE(with_password(secure), 1);
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes.first().text.startsWith(QStringLiteral("Ошибка подключения: защищённое соединение (TLS) не установлено")),
                 qPrintable(boxes.first().text));
        QVERIFY(!boxes.first().question);
        QCOMPARE(settings_manager()->current_account().server, first.server);
    }

    // An address without scheme or port, whose TLS port 443 refuses the connection,
    // with plain HTTP on port 80 (the front, before the plain server): an automatic
    // sign-in sends nothing and says why; one at the window asks, "Нет" by default
    // and sending nothing, "Да" signing in over http and keeping "http://".
    void no_tls_port_asks_before_http_data()
    {
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("ended"); // the window ends while it asks, as on a signal
        QTest::newRow("automatic") << true << int(QMessageBox::NoButton) << false;
        QTest::newRow("asked, no") << false << int(QMessageBox::No) << false;
        QTest::newRow("asked, yes") << false << int(QMessageBox::Yes) << false;
        QTest::newRow("asked, window ended, then yes") << false << int(QMessageBox::Yes) << true;
    }

    void no_tls_port_asks_before_http()
    {
        QFETCH(bool, automatic);
        QFETCH(int, answer);
        QFETCH(bool, ended);
        // A loopback address of its own, whose port 80 the front takes.
        const QHostAddress host(QStringLiteral("127.125.%1.%2")
                                    .arg(QRandomGenerator::global()->bounded(1, 250))
                                    .arg(QRandomGenerator::global()->bounded(1, 250)));
        testsupport::tls_front front;
        if (!front.start(0, quint16(plain.port()), host, 80))
            QSKIP("port 80 of a loopback address is not to be had here");
        const QString address = host.toString();
        const bool signed_in = run(QStringLiteral("admin:%1@%2").arg(admin_password, address), automatic,
                                   QMessageBox::StandardButton(answer), ended);
        qInfo("password requests on port 80: %d, boxes: %s", with_password(plain),
              qPrintable(texts().join(QLatin1String(" | "))));
        QCOMPARE(boxes.size(), 1);
        if (automatic) {
            QVERIFY(!signed_in);
            QVERIFY(!boxes.first().question);
            QVERIFY2(boxes.first().text.startsWith(QStringLiteral("Ошибка подключения: защищённое соединение (TLS) не установлено")),
                     qPrintable(boxes.first().text));
            QCOMPARE(with_password(plain), 0);
            QCOMPARE(front.plain, 0);
            return;
        }
        QVERIFY(boxes.first().question);
        QVERIFY(boxes.first().no_by_default);
        QVERIFY2(boxes.first().text.contains(QStringLiteral("открытым текстом")), qPrintable(boxes.first().text));
        if (answer == QMessageBox::No || ended) {
            QVERIFY(!signed_in);
            QCOMPARE(with_password(plain), 0);
            QCOMPARE(front.plain, 0);
            return;
        }
        QVERIFY(signed_in);
        QCOMPARE(with_password(plain), 1);
        QCOMPARE(settings_manager()->current_account().server, QStringLiteral("http://") + address);
        QCOMPARE(scheme_line, LoginDialog::scheme_text(QStringLiteral("http")));
    }
};

VELUNAR_TEST(login_scheme_test)
#include "test_login_scheme.moc"
