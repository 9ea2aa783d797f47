// The events journal of an account of 5 000 cameras against a test server whose
// form bodies stay within its default limit (8 KiB): every camera checked asks for
// all of them in a short request, and a long subset is asked in parts.
#include "journal_fixture.h"

#include "api/client.h"
#include "db/events/manager.h"
#include "db/server.h"
#include "db/servers.h"
#include "events/VEvents.h"
#include "events/VEventsFilterCheckboxes.h"
#include "events/VEventsView.h"
#include "core/logs/journal.h"
#include "support/large_account.h"
#include "support/gui_gap_meter.h"
#include "support/test_server.h"
#include "support/test_support.h"
#include "widgets/dialog_runners.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtTest/QtTest>
#include <QtWidgets/QListView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>

#include <algorithm>


namespace {

using journaltest::event_requests;
using journaltest::settle;

constexpr int camera_count = 5000;
constexpr int event_count = 60;
// What the test server's HTTP library takes as a form body.
constexpr int form_body_limit = 8192;

// The numbers of the events the journal shows, newest first.
QList<quint64> shown_events(VEvents& journal)
{
    QList<quint64> out;
    QAbstractItemModel* rows = journal.events_model();
    for (int row = 0; row < rows->rowCount(); ++row)
        out << rows->index(row, 0).data(models::events::ident_role).value<db::events::ident>().id;
    std::sort(out.begin(), out.end(), std::greater<quint64>());
    return out;
}

} // namespace

class events_journal_large_test : public QObject
{
    Q_OBJECT

    testsupport::temp_dir dir;
    testsupport::test_server server;
    QStringList boxes;
    widgets::dialog_runners previous;

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        QString error;
        QVERIFY2(testsupport::write_large_account(dir, camera_count, event_count, &error), qPrintable(error));
        QVERIFY2(server.start(dir.path()), qPrintable(server.error_text()));
        QVERIFY2(db::servers::instance()->add(QString(), server.address(), QStringLiteral("op"),
                                              QStringLiteral("p&ss w+rd%"), error, {}, {}, 60000),
                 qPrintable(error));
        db::events::manager::instance()->reload_event_subjects();
        widgets::dialog_runners runners;
        runners.message = [this](QWidget*, QMessageBox::Icon, const QString& title, const QString& text,
                                 QMessageBox::StandardButtons, QMessageBox::StandardButton) {
            boxes << title + QStringLiteral(" | ") + text;
            return QMessageBox::Ok;
        };
        previous = widgets::dialog_runners::install(runners);
    }

    void cleanupTestCase()
    {
        widgets::dialog_runners::install(previous);
        if (db::server* main = db::servers::instance()->find(QString()))
            db::servers::instance()->remove(main->ident());
    }

    // Shown with every camera checked, the journal asks for all of them as "[0]" and
    // gets its first page; one camera unchecked, the 4 999 others go out in parts,
    // each body within the server's limit, and the page is the newest of them all.
    void first_page_of_every_camera_and_of_a_subset()
    {
        VEvents journal;
        journal.resize(1106, 598);
        journal.show();
        QVERIFY(QTest::qWaitForWindowExposed(&journal));
        QTRY_COMPARE_WITH_TIMEOUT(journal.events_model()->rowCount(), VEvents::page_size,
                                  testsupport::event_deadline_ms);
        QCOMPARE(journal.checked_cameras().size(), camera_count);
        QList<testsupport::logged_request> sent = event_requests(server);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().value(QStringLiteral("CameraIDList")), QStringLiteral("[0]"));
        QCOMPARE(shown_events(journal).first(), quint64(event_count));
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(QLatin1Char('\n'))));

        // Camera 1 unchecked, as a click does; its event (number 1) is the oldest.
        QVERIFY(settle());
        QVERIFY(server.clear_requests());
        auto* list = journal.findChild<VEventsFilterCheckboxes*>(QStringLiteral("camera_filter"))
                         ->findChild<QListView*>();
        QVERIFY(list->model()->setData(list->model()->index(0, 0), Qt::Unchecked, Qt::CheckStateRole));
        QCOMPARE(journal.checked_cameras().size(), camera_count - 1);
        journal.findChild<QPushButton*>(QStringLiteral("apply_btn"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(journal.events_model()->rowCount(), VEvents::page_size,
                                  testsupport::event_deadline_ms);
        QVERIFY(settle());
        sent = event_requests(server);
        QVERIFY2(sent.size() > 1, qPrintable(QString::number(sent.size())));
        QSet<QString> asked;
        for (const testsupport::logged_request& request : qAsConst(sent)) {
            QVERIFY2(request.body.size() < form_body_limit, qPrintable(QString::number(request.body.size())));
            QString ids = request.value(QStringLiteral("CameraIDList"));
            QVERIFY(ids.startsWith(QLatin1Char('[')) && ids.endsWith(QLatin1Char(']')));
            for (const QString& id : ids.mid(1, ids.size() - 2).split(QStringLiteral(", ")))
                asked.insert(id);
            QCOMPARE(request.value(QStringLiteral("Count")), QString::number(VEvents::page_size));
        }
        QCOMPARE(asked.size(), camera_count - 1);
        QVERIFY(!asked.contains(QStringLiteral("1")));
        QList<quint64> expected;
        for (quint64 id = event_count; expected.size() < VEvents::page_size; --id)
            expected << id;
        QCOMPARE(shown_events(journal), expected);
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(QLatin1Char('\n'))));
    }
};

VELUNAR_TEST(events_journal_large_test)

namespace {

constexpr int oversized_page = 100000;

} // namespace

// A server that answers a page of 50 with 100 000 events (about 14 MB).
class events_journal_oversized_page_test : public QObject
{
    Q_OBJECT

    testsupport::temp_dir dir;
    testsupport::test_server server;
    widgets::dialog_runners previous;

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        QString error;
        QVERIFY2(testsupport::write_large_account(dir, 10, 0, &error), qPrintable(error));
        // Events a second apart up to a minute ago: every one inside the journal's
        // default interval.
        QJsonArray events;
        const qint64 last = QDateTime::currentSecsSinceEpoch() - 60;
        for (int id = 1; id <= oversized_page; ++id) {
            const qint64 time = last - qint64(oversized_page - id);
            events.append(QJsonObject{{"ID", id},
                                      {"CameraID", 1 + id % 10},
                                      {"EventSubjectID", 100},
                                      {"CTS", double(time)},
                                      {"Time", double(time)},
                                      {"Name", QStringLiteral("Событие %1").arg(id)},
                                      {"Message2", QStringLiteral("Движение в зоне %1").arg(id % 7)}});
        }
        QVERIFY(dir.write(QStringLiteral("events.json"), QJsonDocument(events).toJson(QJsonDocument::Compact)));
        QVERIFY2(server.start(dir.path()), qPrintable(server.error_text()));
        QCOMPARE(server.post(QStringLiteral("/_control/events/beyond_count"), R"({"on": true})", "application/json")
                     .status,
                 200);
        QVERIFY2(db::servers::instance()->add(QString(), server.address(), QStringLiteral("op"),
                                              QStringLiteral("p&ss w+rd%"), error, {}, {}, 60000),
                 qPrintable(error));
        db::events::manager::instance()->reload_event_subjects();
        widgets::dialog_runners runners;
        runners.message = [](QWidget*, QMessageBox::Icon, const QString&, const QString&, QMessageBox::StandardButtons,
                             QMessageBox::StandardButton) { return QMessageBox::Ok; };
        previous = widgets::dialog_runners::install(runners);
    }

    void cleanupTestCase()
    {
        widgets::dialog_runners::install(previous);
        if (db::server* main = db::servers::instance()->find(QString()))
            db::servers::instance()->remove(main->ident());
    }

    // The first page, "Применить фильтр" and the next page each show at most the page
    // asked for, the newest of the answer; the rest is dropped with a journal line,
    // and the GUI thread is never held for long.
    void a_page_holds_what_was_asked()
    {
        const qint64 mark = testsupport::journal_mark();
        VEvents journal;
        journal.resize(1106, 598);
        testsupport::gui_gap_meter gaps;
        journal.show();
        QVERIFY(QTest::qWaitForWindowExposed(&journal));
        QTRY_VERIFY_WITH_TIMEOUT(journal.events_model()->rowCount() > 0, testsupport::event_deadline_ms * 3);
        QVERIFY(settle());
        QCoreApplication::processEvents();
        qInfo("first page: %d rows, longest GUI gap %.0f ms (CPU %.0f ms)", journal.events_model()->rowCount(),
              gaps.wall_ms(), gaps.cpu_ms());
        QCOMPARE(journal.events_model()->rowCount(), VEvents::page_size);
        QCOMPARE(shown_events(journal).first(), quint64(oversized_page));

        journal.findChild<QPushButton*>(QStringLiteral("apply_btn"))->click();
        QVERIFY(settle());
        QCoreApplication::processEvents();
        QCOMPARE(journal.events_model()->rowCount(), VEvents::page_size);

        // The end of the table: the next page, below the shown ones.
        QScrollBar* bar = journal.table()->verticalScrollBar();
        QVERIFY(QTest::qWaitFor([bar] { return bar->maximum() > 0; }, testsupport::event_deadline_ms));
        bar->setValue(bar->maximum());
        QTRY_VERIFY_WITH_TIMEOUT(journal.events_model()->rowCount() > VEvents::page_size,
                                 testsupport::event_deadline_ms * 3);
        QVERIFY(settle());
        QCoreApplication::processEvents();
        QCOMPARE(journal.events_model()->rowCount(), 2 * VEvents::page_size);
        QCOMPARE(shown_events(journal).last(), quint64(oversized_page - 2 * VEvents::page_size + 1));
        qInfo("longest GUI gap %.0f ms (CPU %.0f ms)", gaps.wall_ms(), gaps.cpu_ms());
        QVERIFY2(gaps.cpu_ms() < 200, qPrintable(QString::number(gaps.cpu_ms())));

        bool told = false;
        for (const logs::record& r : testsupport::journal_records_since(mark, logs::category::events))
            told = told || r.lines.join(QLatin1Char('\n')).contains(QStringLiteral("past the page of 50"));
        QVERIFY(told);
        journal.hide();
    }
};

VELUNAR_TEST(events_journal_oversized_page_test)
#include "test_events_journal_large.moc"
