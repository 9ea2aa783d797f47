// Web pages the settings pages ask for open in the window's one browser dialog: a
// server's page after the site's sign-in form, any other page with a GET. Under Xvfb,
// against the test server, signed in as "admin".
#include "../app/startup/modal_answers.h"
#include "settings_window_fixture.h"

#include "core/logs/journal.h"
#include "core/logs/record.h"
#include "db/servers.h"
#include "settings/manager.h"
#include "settings_ui/SettingsWindow.h"
#include "support/test_server.h"
#include "support/test_support.h"
#include "widgets/VWebBrowserDialog.h"

#include <QtCore/QDateTime>
#include <QtCore/QDeadlineTimer>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>

using settings::ui::page_ident;

namespace {

const QString admin_password = QStringLiteral("admin-pass");

// Every journal line written since the mark, in any category.
QStringList journal_lines_since(qint64 mark)
{
    QStringList lines;
    for (int category = 0; category < 64; ++category) {
        for (const logs::record& r : testsupport::journal_records_since(mark, category))
            lines << r.lines;
    }
    return lines;
}

} // namespace

class settings_window_web_test : public QObject
{
    Q_OBJECT

    testsupport::test_server server;

    // Waits (at most 20 s) for the server to log a request of the method and path.
    testsupport::logged_request wait_for(const QString& method, const QString& path)
    {
        const QDeadlineTimer deadline(testsupport::event_deadline_ms);
        while (!deadline.hasExpired()) {
            for (const testsupport::logged_request& r : server.requests()) {
                if (r.method == method && r.path == path)
                    return r;
            }
            QTest::qWait(50);
        }
        return {};
    }

    // Answers the browser dialog once the server has the request.
    void close_after(startup_test::modal_answers& answers, const QString& method, const QString& path,
                     testsupport::logged_request& got, QString& title)
    {
        answers.set_inspector([&, method, path](QWidget* shown) {
            title = shown->windowTitle();
            got = wait_for(method, path);
        });
    }

private slots:
    void initTestCase()
    {
        QApplication::setQuitOnLastWindowClosed(false);
        settings::manager::instance()->set_current_account(
            settings::account(QStringLiteral("127.0.0.1:1"), QStringLiteral("admin"), QString()));
        QVERIFY2(server.start(), qPrintable(server.error_text()));
        QString error;
        QVERIFY2(db::servers::instance()->add(QString(), server.address(), QStringLiteral("admin"), admin_password,
                                              error, {}, {}, 5000),
                 qPrintable(error));
    }

    void cleanupTestCase() { db::servers::instance()->remove(QString()); }

    void server_pages_after_the_sign_in_form()
    {
        SettingsWindow window;
        auto* probe = settingswindowtest::replace_with_probe(window, page_ident::management,
                                                             QStringLiteral("Администрирование"), nullptr);
        QVERIFY(server.clear_requests());
        const qint64 mark = testsupport::journal_mark();
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        testsupport::logged_request login;
        QString title;
        {
            startup_test::modal_answers answers({QStringLiteral("reject")});
            close_after(answers, QStringLiteral("POST"), QStringLiteral("/login"), login, title);
            emit probe->server_webpage_request(QStringLiteral("Управление"), QString(), QUrl(QStringLiteral("/admin/x.html")),
                                               QStringLiteral("admin"), QString());
            QCOMPARE(answers.seen.size(), 1);
            QCOMPARE(answers.seen.first().class_name, QStringLiteral("VWebBrowserDialog"));
        }
        QCOMPARE(title, QStringLiteral("Управление"));
        QCOMPARE(login.path, QStringLiteral("/login"));
        QCOMPARE(login.query.size(), 1);
        QCOMPARE(login.query.first().first, QStringLiteral("t"));
        const qint64 t = login.query.first().second.toLongLong();
        QVERIFY(t >= before && t <= QDateTime::currentSecsSinceEpoch());
        QCOMPARE(login.names(), (QStringList{"User[Login]", "User[Password]", "returnUrl"}));
        QCOMPARE(login.value(QStringLiteral("User[Login]")), QStringLiteral("admin"));
        QCOMPARE(login.value(QStringLiteral("User[Password]")), admin_password);
        QCOMPARE(login.value(QStringLiteral("returnUrl")), QStringLiteral("/admin/x.html"));
        QVERIFY(login.header(QStringLiteral("Content-Type")).startsWith(QStringLiteral("application/x-www-form-urlencoded")));

        VWebBrowserDialog* browser = window.web_browser();
        QVERIFY(browser);
        QCOMPARE(browser->parent(), static_cast<QObject*>(&window));

        // The same dialog again; a given password goes as typed, whatever it holds.
        const QString typed = QStringLiteral("p&ss w+rd%=1");
        {
            startup_test::modal_answers answers({QStringLiteral("reject")});
            QVERIFY(server.clear_requests());
            close_after(answers, QStringLiteral("POST"), QStringLiteral("/login"), login, title);
            emit probe->server_webpage_request(QStringLiteral("Второй"), QString(), QUrl(QStringLiteral("/admin/y.html")),
                                               QStringLiteral("op"), typed);
            QCOMPARE(answers.seen.size(), 1);
        }
        QCOMPARE(window.web_browser(), browser);
        QCOMPARE(window.findChildren<VWebBrowserDialog*>().size(), 1);
        QCOMPARE(title, QStringLiteral("Второй"));
        QCOMPARE(login.value(QStringLiteral("User[Login]")), QStringLiteral("op"));
        QCOMPARE(login.value(QStringLiteral("User[Password]")), typed);
        QCOMPARE(login.value(QStringLiteral("returnUrl")), QStringLiteral("/admin/y.html"));

        const QStringList lines = journal_lines_since(mark);
        QVERIFY(!lines.join(QLatin1Char('\n')).contains(admin_password));
        QVERIFY(!lines.join(QLatin1Char('\n')).contains(typed));
        QVERIFY(lines.contains(QStringLiteral("Navigating server-based URL \"%1/login?t=%2\" with data \"User[Password]=hidden\"")
                                   .arg(server.base_url().toString())
                                   .arg(t)));
    }

    void absolute_server_address_opens_nothing()
    {
        SettingsWindow window;
        auto* probe = settingswindowtest::replace_with_probe(window, page_ident::management,
                                                             QStringLiteral("Администрирование"), nullptr);
        QVERIFY(server.clear_requests());
        const qint64 mark = testsupport::journal_mark();
        startup_test::modal_answers answers({});
        const QString address = server.base_url().toString() + QStringLiteral("/admin/x.html");
        emit probe->server_webpage_request(QStringLiteral("Управление"), QString(), QUrl(address));
        QVERIFY(answers.seen.isEmpty());
        QVERIFY(journal_lines_since(mark).contains(QStringLiteral("URL \"%1\" must be relative, not opening").arg(address)));
        // The previous test's page may still load its own; none is a sign-in or this page.
        for (const testsupport::logged_request& r : server.requests()) {
            QVERIFY2(r.method != QStringLiteral("POST") && r.path != QStringLiteral("/admin/x.html"),
                     qPrintable(r.method + QLatin1Char(' ') + r.path));
        }
    }

    void other_pages_with_a_get()
    {
        SettingsWindow window;
        auto* probe = settingswindowtest::replace_with_probe(window, page_ident::about, QStringLiteral("О программе"),
                                                             nullptr);
        QVERIFY(server.clear_requests());
        testsupport::logged_request page;
        QString title;
        startup_test::modal_answers answers({QStringLiteral("reject")});
        close_after(answers, QStringLiteral("GET"), QStringLiteral("/manual/index.html"), page, title);
        emit probe->webpage_request(QStringLiteral("Руководство"),
                                    server.base_url().resolved(QUrl(QStringLiteral("/manual/index.html"))));
        QCOMPARE(answers.seen.size(), 1);
        QCOMPARE(title, QStringLiteral("Руководство"));
        QCOMPARE(page.method, QStringLiteral("GET"));
    }
};

VELUNAR_TEST(settings_window_web_test)
#include "test_settings_window_web.moc"
