// The browser dialog on the test server, under Xvfb: the site's sign-in form, the
// addresses that close it or open a camera's archive, and the files its page offers,
// saved where the user chose and shown by the desktop's file manager (a fake one on
// a bus of the test's own).
#include "core/logs/journal.h"
#include "core/logs/record.h"
#include "core/utils/desktop.h"
#include "core/utils/manual_clock.h"
#include "db/servers.h"
#include "settings/manager.h"
#include "support/qt_output.h"
#include "support/dialog_scope.h"
#include "support/file_manager_bus.h"
#include "support/test_server.h"
#include "support/test_support.h"
#include "widgets/VWebBrowserDialog.h"

#include <QtCore/QDateTime>
#include <QtCore/QMutex>
#include <QtCore/QPointer>
#include <QtCore/QStandardPaths>
#include <QtCore/QThread>
#include <QtDBus/QDBusConnection>
#include <QtTest/QtTest>
#include <QtWebEngineWidgets/QWebEngineDownloadItem>
#include <QtWebEngineWidgets/QWebEnginePage>
#include <QtWebEngineWidgets/QWebEngineProfile>
#include <QtWebEngineWidgets/QWebEngineView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>

namespace {

const QString admin_password = QStringLiteral("admin-pass");
const int web_timeout_ms = 20000;

const int web_engine_prepared = testsupport::register_before_application(
    [] { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); });


// Every journal line written since the mark, in any category.
QString journal_text_since(qint64 mark)
{
    QStringList lines;
    for (int category = 0; category < 64; ++category) {
        for (const logs::record& r : testsupport::journal_records_since(mark, category))
            lines << r.lines;
    }
    return lines.join(QLatin1Char('\n'));
}

// A save dialog that the user cancels, counted.
widgets::dialog_runners declining_save(int& asked)
{
    widgets::dialog_runners runners;
    runners.save_path = [&asked](QWidget*, const QString&, const QString&, const QString&) {
        ++asked;
        return QString();
    };
    return runners;
}

// Runs `inside` once the dialog's modal loop runs, then closes the dialog when it is
// still open; `open` starts the loop and gives its result.
int run_dialog(VWebBrowserDialog& dialog, const std::function<int()>& open, const std::function<void()>& inside)
{
    QTimer::singleShot(0, &dialog, [&dialog, inside] {
        inside();
        if (dialog.isVisible())
            dialog.reject();
    });
    return open();
}

} // namespace

class web_browser_dialog_test : public QObject
{
    Q_OBJECT

    std::unique_ptr<testsupport::qt_output> qt_lines;

    testsupport::test_server server;
    testsupport::temp_dir folder;
    std::unique_ptr<testsupport::file_manager_bus> file_manager;
    QStringList opened_addresses;

    QList<testsupport::logged_request> requests_of(const QString& method, const QString& path)
    {
        QList<testsupport::logged_request> found;
        for (const testsupport::logged_request& r : server.requests()) {
            if (r.method == method && r.path == path)
                found << r;
        }
        return found;
    }

    // A page of the server that moves on to the path by script.
    QUrl moving_page(const QString& to) const
    {
        return server.base_url().resolved(
            QUrl(QStringLiteral("/site/start?move=") + QString::fromLatin1(QUrl::toPercentEncoding(to))));
    }

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        QApplication::setQuitOnLastWindowClosed(false);
        qt_lines = std::make_unique<testsupport::qt_output>();
        settings::manager::instance()->set_current_account(
            settings::account(QStringLiteral("127.0.0.1:1"), QStringLiteral("admin"), QString()));
        QVERIFY2(server.start(), qPrintable(server.error_text()));
        QString error;
        QVERIFY2(db::servers::instance()->add(QString(), server.address(), QStringLiteral("admin"), admin_password,
                                              error, {}, {}, 5000),
                 qPrintable(error));

        // The desktop's file manager on a bus of the test's own; no other desktop
        // program starts.
        if (!testsupport::file_manager_bus::available())
            QSKIP("dbus-daemon is not installed");
        utils::desktop_calls calls;
        calls.open_url = [this](const QUrl& url) {
            opened_addresses << url.toString();
            return true;
        };
        file_manager = std::make_unique<testsupport::file_manager_bus>();
        QVERIFY(file_manager->start(calls));
    }

    void cleanupTestCase()
    {
        db::servers::instance()->remove(QString());
        file_manager.reset();
        qt_lines.reset();
    }

    void sign_in_form_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("sent_login");
        QTest::addColumn<QString>("sent_password");
        QTest::newRow("typed") << QStringLiteral("op&x=1") << QStringLiteral("p&ss=w+rd %1") << QStringLiteral("op&x=1")
                               << QStringLiteral("p&ss=w+rd %1");
        QTest::newRow("the server's own") << QString() << QString() << QStringLiteral("admin") << admin_password;
    }

    void sign_in_form()
    {
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(QString, sent_login);
        QFETCH(QString, sent_password);
        QVERIFY(server.clear_requests());
        const qint64 mark = testsupport::journal_mark();
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        VWebBrowserDialog dialog;
        bool maximized = false;
        const int result = run_dialog(
            dialog,
            [&] {
                return dialog.openServerPage(QStringLiteral("Управление"), QString(),
                                             QUrl(QStringLiteral("/admin/x.html?a=1&b=2")), login, password);
            },
            [&] {
                QTRY_COMPARE_WITH_TIMEOUT(requests_of(QStringLiteral("POST"), QStringLiteral("/login")).size(), 1,
                                          web_timeout_ms);
                QTRY_COMPARE_WITH_TIMEOUT(dialog.view()->url().path(), QStringLiteral("/login"), web_timeout_ms);
                maximized = dialog.isMaximized();
                auto* close = dialog.findChild<QPushButton*>(QStringLiteral("close_btn"));
                QVERIFY(close);
                QCOMPARE(close->text(), QStringLiteral("Закрыть окно"));
                close->click();
                QVERIFY(!dialog.isVisible());
            });
        QCOMPARE(result, int(QDialog::Rejected));
        QVERIFY(maximized);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Управление"));

        const testsupport::logged_request login_request = requests_of(QStringLiteral("POST"), QStringLiteral("/login")).first();
        QCOMPARE(login_request.query.size(), 1);
        QCOMPARE(login_request.query.first().first, QStringLiteral("t"));
        const qint64 t = login_request.query.first().second.toLongLong();
        QVERIFY(t >= before && t <= QDateTime::currentSecsSinceEpoch());
        QVERIFY(login_request.header(QStringLiteral("Content-Type")).startsWith(QStringLiteral("application/x-www-form-urlencoded")));
        QCOMPARE(login_request.names(), (QStringList{"User[Login]", "User[Password]", "returnUrl"}));
        QCOMPARE(login_request.value(QStringLiteral("User[Login]")), sent_login);
        QCOMPARE(login_request.value(QStringLiteral("User[Password]")), sent_password);
        QCOMPARE(login_request.value(QStringLiteral("returnUrl")), QStringLiteral("/admin/x.html?a=1&b=2"));

        const QString journal = journal_text_since(mark);
        QVERIFY(journal.contains(QStringLiteral("Navigating server-based URL \"%1/login?t=%2\" with data \"User[Password]=hidden\"")
                                     .arg(server.base_url().toString())
                                     .arg(t)));
        QVERIFY(journal.contains(QStringLiteral("Location changed, new URL: %1/login?t=%2").arg(server.base_url().toString()).arg(t)));
        QVERIFY(!journal.contains(sent_password));
        QVERIFY(!qt_lines->text().contains(sent_password));
    }

    void nothing_opened_data()
    {
        QTest::addColumn<QString>("server_ident");
        QTest::addColumn<bool>("absolute");
        QTest::addColumn<QString>("warning");
        QTest::newRow("absolute address") << QString() << true << QStringLiteral("URL \"%1\" must be relative, not opening");
        QTest::newRow("unknown server") << QStringLiteral("nowhere") << false
                                        << QStringLiteral("Server \"nowhere\" is not registered, not opening");
    }

    void nothing_opened()
    {
        QFETCH(QString, server_ident);
        QFETCH(bool, absolute);
        QFETCH(QString, warning);
        QVERIFY(server.clear_requests());
        const qint64 mark = testsupport::journal_mark();
        const QUrl page = absolute ? server.base_url().resolved(QUrl(QStringLiteral("/admin/x.html")))
                                   : QUrl(QStringLiteral("/admin/x.html"));
        VWebBrowserDialog dialog;
        QCOMPARE(dialog.openServerPage(QStringLiteral("Управление"), server_ident, page, QString(), QString()), 0);
        QVERIFY(!dialog.isVisible());
        QVERIFY(journal_text_since(mark).contains(absolute ? warning.arg(page.toString()) : warning));
        QVERIFY(dialog.view()->url().isEmpty());
        // The browser of an earlier case may still fetch its page's extras (an icon):
        // only a sign-in or the page itself would come from this dialog.
        for (const testsupport::logged_request& r : server.requests())
            QVERIFY2(r.path != QLatin1String("/login") && r.path != page.path(), qPrintable(r.target));
    }

    // The site's pages lead back to the client by moving to an address with one of
    // the markers: the dialog closes 100 ms later. Other addresses keep it open.
    void closing_addresses_data()
    {
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("closes");
        QTest::newRow("activated") << QStringLiteral("/site/done?referer=/site/activate") << true;
        QTest::newRow("synced") << QStringLiteral("/site/done?referer=/site/sync") << true;
        QTest::newRow("close in a query value") << QStringLiteral("/site/done?back=/account/x?referer=close") << true;
        QTest::newRow("other referer") << QStringLiteral("/site/done?referer=/site/index") << false;
        QTest::newRow("upper case") << QStringLiteral("/site/done?referer=CLOSE") << false;
    }

    void closing_addresses()
    {
        QFETCH(QString, to);
        QFETCH(bool, closes);
        utils::manual_clock clock;
        VWebBrowserDialog dialog(nullptr, &clock);
        bool closed_at_delay = false;
        run_dialog(
            dialog, [&] { return dialog.openPage(QStringLiteral("Страница"), moving_page(to), false, QString()); },
            [&] {
                QTRY_COMPARE_WITH_TIMEOUT(dialog.view()->url().path(), QStringLiteral("/site/done"), web_timeout_ms);
                QCOMPARE(dialog.view()->url(), server.base_url().resolved(QUrl(to)));
                if (!closes) {
                    QCOMPARE(clock.pending(), 0);
                    return;
                }
                QCOMPARE(clock.pending(), 1);
                QCOMPARE(clock.next_due_in(), qint64(VWebBrowserDialog::close_delay_ms));
                clock.advance(VWebBrowserDialog::close_delay_ms - 1);
                QVERIFY(dialog.isVisible());
                clock.advance(1);
                closed_at_delay = !dialog.isVisible();
            });
        QCOMPARE(closed_at_delay, closes);
    }

    void archive_links_data()
    {
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("camera");
        QTest::addColumn<QDateTime>("time");
        const QDateTime time(QDate(2024, 3, 1), QTime(10, 20, 30));
        QTest::newRow("camera and time") << QStringLiteral("/account/camera/7/view.html?time=2024-03-01+10:20:30") << 7 << time;
        QTest::newRow("no number") << QStringLiteral("/account/camera/x/view.html?time=2024-03-01+10:20:30") << 0 << time;
        QTest::newRow("no time") << QStringLiteral("/account/camera/12/view.html?time=yesterday") << 12 << QDateTime();
    }

    void archive_links()
    {
        QFETCH(QString, to);
        QFETCH(int, camera);
        QFETCH(QDateTime, time);
        utils::manual_clock clock;
        VWebBrowserDialog dialog(nullptr, &clock);
        QSignalSpy archive(&dialog, &VWebBrowserDialog::openArchive);
        bool stayed = false;
        run_dialog(
            dialog, [&] { return dialog.openPage(QStringLiteral("Страница"), moving_page(to), false, QString()); },
            [&] {
                QTRY_COMPARE_WITH_TIMEOUT(archive.size(), 1, web_timeout_ms);
                stayed = dialog.isVisible() && clock.pending() == 0;
            });
        QVERIFY(stayed);
        QCOMPARE(archive.size(), 1);
        QCOMPARE(archive.first().at(0).toInt(), camera);
        QCOMPARE(archive.first().at(1).toDateTime(), time);
    }

    // A page's new browser tab is the dialog's own view.
    void new_tab_opens_in_place()
    {
        VWebBrowserDialog dialog;
        QString after;
        run_dialog(
            dialog,
            [&] {
                return dialog.openPage(QStringLiteral("Страница"),
                                       server.base_url().resolved(QUrl(QStringLiteral("/site/first"))), false, QString());
            },
            [&] {
                QSignalSpy loaded(dialog.view(), &QWebEngineView::loadFinished);
                QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty() || dialog.view()->title() == QStringLiteral("/site/first"),
                                         web_timeout_ms);
                dialog.view()->page()->runJavaScript(QStringLiteral("window.open('/site/tab', '_blank');"));
                QTRY_COMPARE_WITH_TIMEOUT(dialog.view()->url().path(), QStringLiteral("/site/tab"), web_timeout_ms);
                after = dialog.view()->url().path();
            });
        QCOMPARE(after, QStringLiteral("/site/tab"));
    }

    void download_saved_and_shown()
    {
        QVERIFY(server.add_rule(testsupport::rule(QStringLiteral("/files/report.csv"))
                                    .count(0)
                                    .body("a;b\n1;2\n", QStringLiteral("text/csv"))
                                    .header(QStringLiteral("Content-Disposition"),
                                            QStringLiteral("attachment; filename=\"report.csv\""))));
        QVERIFY(QDir().mkpath(folder.file(QStringLiteral("chosen"))));
        const QString target = folder.file(QStringLiteral("chosen/saved.csv"));
        QStringList asked;
        widgets::dialog_runners runners;
        runners.save_path = [&](QWidget* parent, const QString& caption, const QString& suggested, const QString& filter) {
            asked << QString::number(parent != nullptr) << caption << QFileInfo(suggested).fileName() << filter;
            return target;
        };
        testsupport::dialog_scope answers(runners);
        const int shown_before = file_manager->shown().size();
        VWebBrowserDialog dialog;
        run_dialog(
            dialog,
            [&] {
                return dialog.openPage(QStringLiteral("Отчёт"), server.base_url().resolved(QUrl(QStringLiteral("/files/report.csv"))),
                                       false, QString());
            },
            [&] { QTRY_VERIFY_WITH_TIMEOUT(file_manager->shown().size() > shown_before, web_timeout_ms); });
        QCOMPARE(asked, (QStringList{"1", "Сохранить как", "report.csv", QString()}));
        QFile saved(target);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), QByteArray("a;b\n1;2\n"));
        QCOMPARE(file_manager->shown().mid(shown_before),
                 (QStringList{QUrl::fromLocalFile(target).toString(), QStringLiteral("startup:")}));
        QVERIFY(opened_addresses.isEmpty());
        const QStringList lines = qt_lines->lines();
        QVERIFY(lines.contains(QStringLiteral("DownloadCompleted")));
        QVERIFY(lines.contains(QStringLiteral("DownloadInProgress: 100")));
    }

    void download_declined()
    {
        int asked = 0;
        testsupport::dialog_scope answers(declining_save(asked));
        VWebBrowserDialog dialog;
        // Connected after the dialog: sees the item as the dialog left it.
        int state_after = -1;
        const auto watch = connect(QWebEngineProfile::defaultProfile(), &QWebEngineProfile::downloadRequested, this,
                                   [&](QWebEngineDownloadItem* item) { state_after = item->state(); });
        run_dialog(
            dialog,
            [&] {
                return dialog.openPage(QStringLiteral("Отчёт"), server.base_url().resolved(QUrl(QStringLiteral("/files/report.csv"))),
                                       false, QString());
            },
            [&] { QTRY_VERIFY_WITH_TIMEOUT(state_after != -1, web_timeout_ms); });
        disconnect(watch);
        QCOMPARE(asked, 1);
        QCOMPARE(state_after, int(QWebEngineDownloadItem::DownloadRequested));
    }

    // Closing leaves a running download alone; destroying the dialog cancels it.
    void destroying_cancels_the_download()
    {
        // 64 pieces, half a second apart: still running when the dialog goes.
        QVERIFY(server.add_rule(testsupport::rule(QStringLiteral("/files/slow.bin"))
                                    .count(0)
                                    .body(QByteArray(64 * 1024, 'x'), QStringLiteral("application/octet-stream"))
                                    .header(QStringLiteral("Content-Disposition"), QStringLiteral("attachment"))
                                    .drip(1024, 500)));
        QVERIFY(QDir().mkpath(folder.file(QStringLiteral("slow"))));
        const QString target = folder.file(QStringLiteral("slow/slow.bin"));
        widgets::dialog_runners runners;
        runners.save_path = [&](QWidget*, const QString&, const QString&, const QString&) { return target; };
        testsupport::dialog_scope answers(runners);
        auto* dialog = new VWebBrowserDialog;
        QPointer<QWebEngineDownloadItem> item;
        const auto watch = connect(QWebEngineProfile::defaultProfile(), &QWebEngineProfile::downloadRequested, this,
                                   [&](QWebEngineDownloadItem* requested) { item = requested; });
        run_dialog(
            *dialog,
            [&] {
                return dialog->openPage(QStringLiteral("Файл"), server.base_url().resolved(QUrl(QStringLiteral("/files/slow.bin"))),
                                        false, QString());
            },
            [&] { QTRY_VERIFY_WITH_TIMEOUT(item && item->receivedBytes() > 0, web_timeout_ms); });
        disconnect(watch);
        QVERIFY(!dialog->isVisible());
        QVERIFY(item);
        QCOMPARE(item->state(), QWebEngineDownloadItem::DownloadInProgress);
        const QStringList written = QDir(folder.file(QStringLiteral("slow"))).entryList(QDir::Files);
        QVERIFY(!written.isEmpty());
        delete dialog;
        QVERIFY(!item);
        // The engine removes the partial file of a cancelled download; a running one
        // keeps it for half a minute more.
        QTRY_VERIFY_WITH_TIMEOUT(QDir(folder.file(QStringLiteral("slow"))).entryList(QDir::Files).isEmpty(), testsupport::event_deadline_ms);
    }

    // Other web views share the profile: their downloads are theirs to handle.
    void other_views_downloads_are_left_alone()
    {
        int asked = 0;
        testsupport::dialog_scope answers(declining_save(asked));
        VWebBrowserDialog dialog;
        QWebEngineView other;
        other.resize(320, 240);
        other.show();
        bool from_other = false;
        const auto watch = connect(QWebEngineProfile::defaultProfile(), &QWebEngineProfile::downloadRequested, this,
                                   [&](QWebEngineDownloadItem* item) { from_other = item->page() == other.page(); });
        other.load(server.base_url().resolved(QUrl(QStringLiteral("/files/report.csv"))));
        QTRY_VERIFY_WITH_TIMEOUT(from_other, web_timeout_ms);
        disconnect(watch);
        QCOMPARE(asked, 0);
    }
};

VELUNAR_TEST(web_browser_dialog_test)
#include "test_web_browser_dialog.moc"
