// The web view of the main window and the report windows, against the test server
// under Xvfb (web views do not start offscreen): the addresses its pages go to, the
// spinner while a page loads, and the files its pages offer, fetched by the
// program's download manager.
#include "core/utils/desktop.h"
#include "db/servers.h"
#include "downloads/manager.h"
#include "settings/manager.h"
#include "settings/user_settings.h"
#include "support/dialog_scope.h"
#include "support/test_server.h"
#include "support/test_support.h"
#include "widgets/VWebBrowserDialog.h"
#include "widgets/web_view.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtTest/QtTest>
#include <QtWebEngineWidgets/QWebEngineDownloadItem>
#include <QtWebEngineWidgets/QWebEnginePage>
#include <QtWebEngineWidgets/QWebEngineProfile>
#include <QtWebEngineWidgets/QWebEngineView>
#include <QtWidgets/QApplication>


namespace {

const int web_timeout_ms = 20000;

const int web_engine_prepared = testsupport::register_before_application(
    [] { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); });

struct save_ask {
    QWidget* parent = nullptr;
    QString caption;
    QString suggested;
    QString filter;
};

// Every save dialog asked for, answered with `answer` (empty: cancelled).
widgets::dialog_runners saving_to(QList<save_ask>& asked, const QString& answer)
{
    widgets::dialog_runners runners;
    runners.save_path = [&asked, answer](QWidget* parent, const QString& caption, const QString& suggested,
                                         const QString& filter) {
        asked << save_ask{parent, caption, suggested, filter};
        return answer;
    };
    return runners;
}

} // namespace

class web_view_test : public QObject
{
    Q_OBJECT

    testsupport::test_server server;
    testsupport::temp_dir folder;
    utils::desktop_calls former_desktop;

    QUrl page(const QString& path) const { return server.base_url().resolved(QUrl(path)); }

    void add_file_rule(const QString& path, const QByteArray& body, const QString& name)
    {
        QVERIFY(server.add_rule(testsupport::rule(path).count(0).body(body, QStringLiteral("text/csv")).header(
            QStringLiteral("Content-Disposition"), QStringLiteral("attachment; filename=\"%1\"").arg(name))));
    }

private slots:
    void initTestCase()
    {
        QApplication::setQuitOnLastWindowClosed(false);
        const settings::account main_account(QStringLiteral("127.0.0.1:1"), QStringLiteral("admin"), QString());
        settings::manager::instance()->add_account(main_account);
        settings::manager::instance()->set_current_account(main_account);
        QVERIFY2(server.start(), qPrintable(server.error_text()));
        QString error;
        QVERIFY2(db::servers::instance()->add(QString(), server.address(), QStringLiteral("admin"),
                                              QStringLiteral("admin-pass"), error, {}, {}, 5000),
                 qPrintable(error));
        // No desktop program opens a finished file.
        utils::desktop_calls calls;
        calls.open_url = [](const QUrl&) { return true; };
        calls.show_in_folder = [](const QString&) { return true; };
        former_desktop = utils::set_desktop_calls(calls);

        web_view::download_functions functions;
        functions.start = [](const QUrl& url, const QString& server_name) {
            return downloads::manager::instance()->start_download(url, server_name, true, true, true);
        };
        functions.working_file = [](const QUuid& id) { return downloads::manager::instance()->get_record(id).target; };
        functions.move_after = [](const QUuid& id, const QString& path, bool rename_by_meta) {
            return downloads::manager::instance()->move_after(id, path, rename_by_meta);
        };
        functions.download_path = [](const QString& file_name) {
            return settings::manager::instance()->user_settings().download.file_path(file_name);
        };
        web_view::set_download_functions(functions);
    }

    void cleanupTestCase()
    {
        web_view::set_download_functions({});
        downloads::manager::instance()->clear();
        utils::set_desktop_calls(former_desktop);
    }

    void routing_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<int>("live");          // -1: none
        QTest::addColumn<int>("archive_camera"); // 0: none
        QTest::addColumn<QDateTime>("archive_time");
        QTest::addColumn<bool>("download");
        const QString base = QStringLiteral("http://127.0.0.1:8080");
        QTest::newRow("close") << base + "/site/x#close" << true << -1 << 0 << QDateTime() << false;
        QTest::newRow("live camera") << base + "/site/x#CameraID=17" << false << 17 << 0 << QDateTime() << false;
        QTest::newRow("live without number") << base + "/site/x#CameraID" << false << 0 << 0 << QDateTime() << false;
        QTest::newRow("close and archive")
            << base + "/account/camera/7/view?time=2024-03-01+10:20:30#close" << true << -1 << 7
            << QDateTime(QDate(2024, 3, 1), QTime(10, 20, 30)) << false;
        QTest::newRow("archive by ts") << base + "/account/camera/7/view?x=1&ts=60" << false << -1 << 7
                                       << QDateTime::fromSecsSinceEpoch(60, Qt::LocalTime) << false;
        QTest::newRow("camera without time") << base + "/account/camera/7/view?x=1" << false << -1 << 0 << QDateTime()
                                             << false;
        QTest::newRow("export") << base + "/site/x#/files/export.csv" << false << -1 << 0 << QDateTime() << true;
    }

    void routing()
    {
        QFETCH(QString, address);
        QFETCH(bool, closes);
        QFETCH(int, live);
        QFETCH(int, archive_camera);
        QFETCH(QDateTime, archive_time);
        QFETCH(bool, download);

        web_view view;
        view.show();
        QSignalSpy closed(&view, &web_view::on_close);
        struct opened {
            QWidget* parent;
            common::camera::ident_list cameras;
            QDateTime date;
        };
        QList<opened> cameras;
        connect(&view, &web_view::open_floating_cameras, this,
                [&cameras](QWidget* const parent, const common::camera::ident_list& list, const QDateTime& date) {
                    cameras << opened{parent, list, date};
                });
        view.on_url_changed(QUrl(address));
        QCOMPARE(closed.size(), closes ? 1 : 0);
        QCOMPARE(view.isVisible(), !closes);
        QList<QPair<int, QDateTime>> expected;
        if (live >= 0)
            expected << qMakePair(live, QDateTime());
        if (archive_camera != 0)
            expected << qMakePair(archive_camera, archive_time);
        QCOMPARE(cameras.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            const common::camera::ident_list& list = cameras.at(i).cameras;
            QCOMPARE(list.size(), 1);
            QCOMPARE(list.first().server, QString());
            QCOMPARE(int(list.first().id), expected.at(i).first);
            QCOMPARE(cameras.at(i).date, expected.at(i).second);
            QCOMPARE(cameras.at(i).parent, static_cast<QWidget*>(&view));
        }
        QCOMPARE(web_view::route_of(QUrl(address)).download, download);
    }

    // Hidden from "view load started", shown at 100 % before the load finishes; a
    // failed load shows it too.
    void spinner_while_loading_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("fails");
        QTest::newRow("page") << QStringLiteral("/account/page") << false;
        QTest::newRow("broken") << QStringLiteral("/site/broken") << true;
    }

    void spinner_while_loading()
    {
        QFETCH(QString, path);
        QFETCH(bool, fails);
        if (fails)
            QVERIFY(server.add_rule(testsupport::rule(path).count(1).close()));
        web_view view;
        view.resize(400, 300);
        view.show();
        QStringList seen;
        bool finished = false;
        bool ok = true;
        connect(view.view(), &QWebEngineView::loadStarted, this,
                [&] { seen << QStringLiteral("started:%1").arg(view.view()->isVisible()); });
        connect(view.view(), &QWebEngineView::loadProgress, this, [&](int percent) {
            if (percent == 100)
                seen << QStringLiteral("100:%1").arg(view.view()->isVisible());
        });
        connect(view.view(), &QWebEngineView::loadFinished, this, [&](bool success) {
            finished = true;
            ok = success;
            seen << QStringLiteral("finished:%1").arg(view.view()->isVisible());
        });
        view.open_url(QString(), path, QString());
        QTRY_VERIFY_WITH_TIMEOUT(finished, web_timeout_ms);
        QCOMPARE(ok, !fails);
        QVERIFY2(!seen.isEmpty() && seen.first() == QStringLiteral("started:0"), qPrintable(seen.join(',')));
        QCOMPARE(seen.last(), QStringLiteral("finished:1"));
        if (!fails)
            QVERIFY2(seen.contains(QStringLiteral("100:1")), qPrintable(seen.join(',')));
    }

    // An export fragment: fetched from the page's server into the user's download
    // folder under the server's name for it.
    void export_lands_in_the_download_folder()
    {
        add_file_rule(QStringLiteral("/files/export.csv"), "x;y\n3;4\n", QStringLiteral("server-export.csv"));
        web_view view;
        view.show();
        view.open_url(QString(), QStringLiteral("/site/first"), QString());
        QTRY_COMPARE_WITH_TIMEOUT(view.view()->url().path(), QStringLiteral("/site/first"), web_timeout_ms);
        const QString expected = settings::manager::instance()->user_settings().download.file_path(
            QStringLiteral("server-export.csv"));
        QVERIFY(QDir().mkpath(QFileInfo(expected).absolutePath()));
        view.view()->page()->runJavaScript(QStringLiteral("location.hash = '/files/export.csv';"));
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(expected).size(), qint64(8), web_timeout_ms);
        QFile saved(expected);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), QByteArray("x;y\n3;4\n"));
    }

    // An engine download: "Сохранить как", then the manager fetches it to the chosen
    // file; cancelled, nothing starts.
    void engine_download_data()
    {
        QTest::addColumn<bool>("chosen");
        QTest::newRow("saved") << true;
        QTest::newRow("cancelled") << false;
    }

    void engine_download()
    {
        QFETCH(bool, chosen);
        add_file_rule(QStringLiteral("/files/report.csv"), "a;b\n1;2\n", QStringLiteral("report.csv"));
        const QString target = folder.file(QStringLiteral("chosen-%1.csv").arg(chosen));
        QList<save_ask> asked;
        testsupport::dialog_scope answers(saving_to(asked, chosen ? target : QString()));
        const int records_before = downloads::manager::instance()->records().size();
        web_view view;
        view.show();
        view.open_url(QString(), QStringLiteral("/files/report.csv"), QString());
        QTRY_COMPARE_WITH_TIMEOUT(asked.size(), 1, web_timeout_ms);
        QCOMPARE(asked.first().parent, static_cast<QWidget*>(&view));
        QCOMPARE(asked.first().caption, QStringLiteral("Сохранить как"));
        QCOMPARE(asked.first().filter, QString());
        QCOMPARE(QFileInfo(asked.first().suggested).fileName(), QStringLiteral("report.csv"));
        if (!chosen) {
            QTest::qWait(200);
            QCOMPARE(downloads::manager::instance()->records().size(), records_before);
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(target).size(), qint64(8), web_timeout_ms);
        QFile saved(target);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), QByteArray("a;b\n1;2\n"));
    }

    // A page's new browser tab opens in the view itself.
    void new_tab_opens_in_place()
    {
        web_view view;
        view.show();
        // Watched from before the open: on a loaded machine the load can end before
        // the address is seen.
        QSignalSpy finished(view.view(), &QWebEngineView::loadFinished);
        view.open_url(QString(), QStringLiteral("/site/first"), QString());
        QTRY_COMPARE_WITH_TIMEOUT(view.view()->url().path(), QStringLiteral("/site/first"), web_timeout_ms);
        QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty() || view.view()->title() == QStringLiteral("/site/first"),
                                 web_timeout_ms);
        view.view()->page()->runJavaScript(QStringLiteral("window.open('/site/tab', '_blank');"));
        QTRY_COMPARE_WITH_TIMEOUT(view.view()->url().path(), QStringLiteral("/site/tab"), web_timeout_ms);
    }

    // With the main page's view, a report window's view and the browser dialog all
    // open, a download of the report's page asks once, from the report's view.
    void each_view_takes_its_own_downloads()
    {
        add_file_rule(QStringLiteral("/files/report.csv"), "a;b\n1;2\n", QStringLiteral("report.csv"));
        QList<save_ask> asked;
        testsupport::dialog_scope answers(saving_to(asked, QString()));
        web_view main_page;
        web_view report;
        VWebBrowserDialog browser;
        main_page.show();
        report.show();
        QWebEngineDownloadItem* seen = nullptr;
        const auto watch = connect(QWebEngineProfile::defaultProfile(), &QWebEngineProfile::downloadRequested, this,
                                   [&](QWebEngineDownloadItem* item) { seen = item; });
        report.open_url(QString(), QStringLiteral("/files/report.csv"), QString());
        QTRY_VERIFY_WITH_TIMEOUT(seen, web_timeout_ms);
        disconnect(watch);
        QTest::qWait(100);
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().parent, static_cast<QWidget*>(&report));
    }
};

VELUNAR_TEST(web_view_test)
#include "test_web_view.moc"
