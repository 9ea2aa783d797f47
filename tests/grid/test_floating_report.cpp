#include "api/client.h"
#include "core/logs/record.h"
#include "db/servers.h"
#include "grid/VFloatingReport.h"
#include "settings/structures/floating_window.h"
#include "support/test_server.h"
#include "support/test_support.h"
#include "widgets/web_view.h"

#include <QtTest/QtTest>
#include <QtWebEngineWidgets/QWebEngineView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>

using record = settings::structures::floating_window;

namespace {

// As the program's start does before its application exists (web views share GL contexts).
const int web_engine_prepared =
    testsupport::register_before_application([] { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); });

QStringList messages_since(qint64 id)
{
    QStringList out;
    for (const logs::record& r : testsupport::journal_records_since(id, logs::category::unspecified))
        out += r.lines.join(QLatin1Char('\n'));
    return out;
}

QList<testsupport::logged_request> page_requests(testsupport::test_server& server)
{
    QList<testsupport::logged_request> out;
    for (const testsupport::logged_request& r : server.requests()) {
        if (r.path.startsWith(QLatin1String("/account/")))
            out.append(r);
    }
    return out;
}

bool wait_loaded(VFloatingReport& report)
{
    QSignalSpy finished(report.page()->view(), &QWebEngineView::loadFinished);
    return finished.wait(20000) && finished.first().first().toBool();
}

} // namespace

// The report window on a virtual display: its page from the main server with the
// main session, its full screen through the top-level window, and the addresses it
// refuses.
class FloatingReportTest : public QObject
{
    Q_OBJECT

    testsupport::test_server main_server;
    testsupport::test_server second_server; // on 127.0.0.2

    QString main_session() { return db::servers::instance()->find(QString())->api()->getSessionID(); }

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        QApplication::setQuitOnLastWindowClosed(false);
        qRegisterMetaType<common::camera::ident_list>();
        QVERIFY2(main_server.start(), qPrintable(main_server.error_text()));
        second_server.set_host(QStringLiteral("127.0.0.2"));
        QVERIFY2(second_server.start(), qPrintable(second_server.error_text()));
        QString failure;
        QVERIFY2(db::servers::instance()->add(QStringLiteral("main"), main_server.address(), QStringLiteral("op"),
                                              QStringLiteral("p&ss w+rd%"), failure, {}, {}, 5000),
                 qPrintable(failure));
        QVERIFY2(db::servers::instance()->add(QStringLiteral("second"), second_server.address(),
                                              QStringLiteral("admin"), QStringLiteral("admin-pass"), failure, {}, {},
                                              5000),
                 qPrintable(failure));
    }

    void init()
    {
        QVERIFY(main_server.clear_requests());
        QVERIFY(second_server.clear_requests());
    }

    void a_report_posts_with_the_main_session()
    {
        VFloatingReport report;
        report.resize(500, 400);
        report.show();
        const qint64 mark = testsupport::journal_mark();
        report.open_url(QStringLiteral("/account/reports/1"));
        const record saved = report.save();
        QCOMPARE(saved.type, int(record::report));
        QCOMPARE(saved.ident, QStringLiteral("report:/account/reports/1"));
        QVERIFY(wait_loaded(report));

        const QList<testsupport::logged_request> requests = page_requests(main_server);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().method, QStringLiteral("POST"));
        QCOMPARE(requests.first().path, QStringLiteral("/account/reports/1"));
        const QString cookie = requests.first().header(QStringLiteral("Cookie"));
        QVERIFY(cookie.split(QStringLiteral("; ")).contains(QStringLiteral("PHPSESSIDVLNR=") + main_session()));
        QVERIFY(page_requests(second_server).isEmpty());
        const QStringList log = messages_since(mark);
        QVERIFY2(log.contains(QStringLiteral("Opening URL: /account/reports/1?")), qPrintable(log.join(" | ")));
    }

    // The session never leaves for another host: such a path logs a warning and
    // loads nothing.
    void an_address_off_the_server_loads_nothing()
    {
        VFloatingReport report;
        report.resize(500, 400);
        report.show();
        const QString path = QStringLiteral("//127.0.0.2:%1/account/x").arg(second_server.port());
        const qint64 mark = testsupport::journal_mark();
        report.open_url(path);
        const QString target = QStringLiteral("http://127.0.0.2:%1/account/x").arg(second_server.port());
        bool warned = false;
        for (const logs::record& r : testsupport::journal_records_since(mark, logs::category::unspecified)) {
            if (r.level == logs::message_level::warning && r.lines.join(QLatin1Char('\n')).contains(target))
                warned = true;
        }
        QVERIFY2(warned, qPrintable(messages_since(mark).join(" | ")));
        QVERIFY(report.page()->view()->url().isEmpty());

        // A page loaded afterwards is the only request either server hears.
        report.open_url(QStringLiteral("/account/reports/2"));
        QVERIFY(wait_loaded(report));
        const QList<testsupport::logged_request> requests = page_requests(main_server);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().path, QStringLiteral("/account/reports/2"));
        QVERIFY(page_requests(second_server).isEmpty());
    }

    void an_unknown_server_is_unavailable()
    {
        web_view view;
        const qint64 mark = testsupport::journal_mark();
        view.open_url(QStringLiteral("nowhere"), QStringLiteral("/account/reports/1"), QString());
        QVERIFY(messages_since(mark).contains(QStringLiteral("Server \"nowhere\" is unavailable")));
        QVERIFY(view.view()->url().isEmpty());
    }

    // The report window goes full screen with its top-level window.
    void full_screen_is_the_top_level_window()
    {
        VFloatingReport report;
        report.resize(500, 400);
        report.show();
        report.VFullscreenableWidget::set_fullscreen(true);
        QVERIFY(report.isFullScreen());
        QVERIFY(!report.parent_window());
        QCOMPARE(report.body()->parentWidget(), &report);
        QVERIFY(!report.placeholder()->isVisible());
        report.VFullscreenableWidget::set_fullscreen(false);
        QVERIFY(!report.isFullScreen());

        // The floating-window call does nothing, and neither does a restored flag.
        report.set_fullscreen(true);
        QVERIFY(!report.is_fullscreen());
        record saved;
        saved.type = record::report;
        saved.geometry.rect = QRect(30, 40, 420, 300);
        saved.geometry.fullscreen = true;
        report.restore(saved);
        QCOMPARE(report.geometry(), QRect(30, 40, 420, 300));
        QVERIFY(!report.is_fullscreen());
        QVERIFY(!report.isFullScreen());
    }

    void cameras_and_closing_reach_the_owner()
    {
        VFloatingReport report;
        report.show();
        QList<std::tuple<QWidget*, common::camera::ident_list, QDateTime>> requested;
        connect(&report, &VFloatingReport::floating_cameras_requested, this,
                [&](QWidget* const parent, common::camera::ident_list cameras, QDateTime date) {
                    requested.append({parent, cameras, date});
                });
        const common::camera::ident_list cameras{common::camera::ident(QString(), 5)};
        const QDateTime date(QDate(2026, 3, 4), QTime(5, 6, 7));
        emit report.page()->open_floating_cameras(report.page(), cameras, date);
        QCOMPARE(requested.size(), 1);
        QCOMPARE(std::get<0>(requested.first()), static_cast<QWidget*>(report.page()));
        QCOMPARE(std::get<1>(requested.first()), cameras);
        QCOMPARE(std::get<2>(requested.first()), date);

        int closed = 0;
        report.set_close_callback([&closed] { ++closed; });
        report.close();
        QCOMPARE(closed, 1);
    }
};

VELUNAR_TEST(FloatingReportTest)
#include "test_floating_report.moc"
