// The events journal against two test servers: what it asks for, how it shows the
// replies, paging towards older events with its time-out, live events and servers
// coming and going.
#include "journal_fixture.h"

#include "api/client.h"
#include "core/utils/text_format.h"
#include "archive/VDateEdit.h"
#include "archive/VTimeEdit.h"
#include "core/utils/manual_clock.h"
#include "db/events/manager.h"
#include "db/server.h"
#include "db/servers.h"
#include "events/VEvents.h"
#include "events/VEventsFilterCheckboxes.h"
#include "events/VEventsView.h"
#include "events/events_csv.h"
#include "events/events_proxy.h"
#include "events/unread_queue.h"
#include "support/test_support.h"
#include "widgets/dialog_runners.h"

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtGui/QShowEvent>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QListView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QTableView>
#include <QtWidgets/QScrollBar>

#include <memory>
#include <vector>

namespace {

using journaltest::event_requests;
using journaltest::host_of;
using journaltest::settle;
using testsupport::logged_request;

const QString no_upper_bound = QStringLiteral("18446744073709551615");

// Checks or unchecks the camera's entry of the camera list, as a click would.
bool set_camera(VEvents& journal, const common::camera::ident& camera, bool on)
{
    auto* list = journal.findChild<VEventsFilterCheckboxes*>(QStringLiteral("camera_filter"));
    auto* view = list->findChild<QListView*>();
    QAbstractItemModel* model = view->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        for (int role = Qt::UserRole; role <= Qt::UserRole + 2; ++role) {
            const QVariant value = index.data(role);
            if (value.canConvert<common::camera::ident>() && value.value<common::camera::ident>() == camera)
                return model->setData(index, on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
        }
    }
    return false;
}

QStringList camera_lists(const QList<logged_request>& requests)
{
    QStringList out;
    for (const logged_request& r : requests)
        out << r.value(QStringLiteral("CameraIDList"));
    return out;
}

QString date_text(const QDateTime& t)
{
    return QLocale::c().toString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

db::events::event_ptr live_event(const QString& server, quint64 id, int camera, int subject, const QDateTime& time)
{
    return db::events::make_event(QJsonDocument(journaltest::event_object(id, camera, subject, time.toSecsSinceEpoch())),
                                  server);
}

bool show(VEvents& journal)
{
    journal.resize(1106, 598);
    journal.show();
    return QTest::qWaitForWindowExposed(&journal);
}

// The journal's answer boxes, recorded.
struct recorded_boxes {
    QStringList seen; // "title | text"
    widgets::dialog_runners previous;
    recorded_boxes()
    {
        widgets::dialog_runners runners;
        runners.message = [this](QWidget*, QMessageBox::Icon, const QString& title, const QString& text,
                                 QMessageBox::StandardButtons, QMessageBox::StandardButton) {
            seen << title + QStringLiteral(" | ") + text;
            return QMessageBox::Ok;
        };
        previous = widgets::dialog_runners::install(runners);
    }
    ~recorded_boxes() { widgets::dialog_runners::install(previous); }
};

// Lets queued replies reach the journal: the manager relays each reply once more.
void deliver_posted()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::sendPostedEvents();
}

} // namespace

// One server: the requests of the controls, the interval, the replies' rows, live
// events and the queue taken over.
class events_journal_test : public QObject
{
    Q_OBJECT

    journaltest::servers servers;
    std::unique_ptr<utils::manual_clock> clock;

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        QString error;
        QVERIFY2(servers.start(error), qPrintable(error));
        QVERIFY2(servers.add_a(error), qPrintable(error));
        QVERIFY(db::events::manager::instance()->event_subjects().contains(215));
    }

    void init()
    {
        clock = std::make_unique<utils::manual_clock>(servers.now);
        QVERIFY(settle());
        QVERIFY(servers.a.clear_requests());
    }

    void cleanupTestCase()
    {
        if (db::server* main = db::servers::instance()->find(QString()))
            db::servers::instance()->remove(main->ident());
    }

    // The first show asks for everything (every camera checked goes as "[0]", all of
    // them); checks in the lists send nothing until "Применить фильтр", which asks for
    // the checked cameras and subjects over the interval shown, one page, no bounds.
    void apply_asks_for_what_is_checked()
    {
        VEvents journal(nullptr, clock.get());
        QVERIFY(show(journal));
        QTRY_COMPARE_WITH_TIMEOUT(journal.events_model()->rowCount(), VEvents::page_size,
                                  testsupport::event_deadline_ms);
        QCOMPARE(camera_lists(event_requests(servers.a)), QStringList{"[0]"});
        QVERIFY(servers.a.clear_requests());

        QSignalSpy need(&journal, &VEvents::need_events);
        QVERIFY(set_camera(journal, common::camera::ident(QString(), 2), false));
        auto* types = journal.findChild<VEventsFilterCheckboxes*>(QStringLiteral("events_filter"));
        types->set_checked({100, 215});
        QCOMPARE(need.size(), 0);
        QCOMPARE(journal.checked_subjects().size(), 2);

        journal.findChild<QPushButton*>(QStringLiteral("apply_btn"))->click();
        QCOMPARE(need.size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(event_requests(servers.a).size(), 1, testsupport::event_deadline_ms);
        const logged_request sent = event_requests(servers.a).first();
        QCOMPARE(sent.value("CameraIDList"), QStringLiteral("[1, 3]"));
        QCOMPARE(sent.value("FilterEventSubjectIDList"), QStringLiteral("[100, 215]"));
        QCOMPARE(sent.value("Count"), QStringLiteral("50"));
        QCOMPARE(sent.value("UpperID"), QStringLiteral("0"));
        QCOMPARE(sent.value("LowerID"), QStringLiteral("0"));
        db::server* main = db::servers::instance()->find(QString());
        const QDate today = servers.now.date();
        QCOMPARE(sent.value("LowerDate"), date_text(main->to_server_time(QDateTime(today.addDays(-5), QTime(0, 0)))));
        QCOMPARE(sent.value("UpperDate"), date_text(main->to_server_time(QDateTime(today, QTime(23, 59, 59)))));
    }

    // Each end holds the other back; a filter without dates shows the default
    // interval, one without subjects every type, one without a page size asks 50.
    void interval_and_applied_filters()
    {
        VEvents journal(nullptr, clock.get());
        auto* from_date = journal.findChild<VDateEdit*>(QStringLiteral("interval_from_date"));
        auto* to_date = journal.findChild<VDateEdit*>(QStringLiteral("interval_to_date"));
        auto* to_time = journal.findChild<VTimeEdit*>(QStringLiteral("interval_to_time"));
        QCOMPARE(journal.default_interval().first, QDateTime(servers.now.date().addDays(-5), QTime(0, 0)));
        QCOMPARE(journal.default_interval().second, QDateTime(servers.now.date(), QTime(23, 59, 59)));
        QCOMPARE(to_time->time(), QTime(23, 59, 59));
        from_date->setDate(to_date->date().addDays(3));
        QVERIFY(from_date->date() <= to_date->date());
        to_date->setDate(from_date->date().addDays(-2));
        QVERIFY(to_date->date() >= from_date->date());

        QSignalSpy need(&journal, &VEvents::need_events);
        db::events::event_filter applied;
        applied.add_camera(common::camera::ident(QString(), 3));
        journal.apply_filter(applied);
        QCOMPARE(need.size(), 1);
        // The filter goes out as given but for its page size; the edits show the
        // default interval.
        const auto sent = need.at(0).at(0).value<db::events::event_filter>();
        QVERIFY(sent.from.isNull() && sent.to.isNull());
        QCOMPARE(sent.count, VEvents::page_size);
        QCOMPARE(from_date->date(), journal.default_interval().first.date());
        QCOMPARE(to_date->date(), journal.default_interval().second.date());
        QCOMPARE(to_time->time(), QTime(23, 59, 59));
        QCOMPARE(journal.checked_cameras(), QVariantList{QVariant::fromValue(common::camera::ident(QString(), 3))});
        QCOMPARE(journal.checked_subjects().size(), 4);
    }

    void reply_rows_data()
    {
        QTest::addColumn<QJsonObject>("object");
        QTest::addColumn<quint64>("id");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("camera");
        QTest::addColumn<int>("author");
        QTest::addColumn<bool>("icon");
        const qint64 t = QDateTime(QDate(2026, 5, 6), QTime(7, 8, 9)).toSecsSinceEpoch();
        QJsonObject bookmark = journaltest::event_object(900, 1, 215, t);
        bookmark.insert("Param", QJsonObject{{"Comment", "x"}});
        bookmark.insert("Message2", "y");
        bookmark.insert("UserID", 7);
        QTest::newRow("bookmark comment") << bookmark << quint64(900) << "Закладка"
                                          << "x"
                                          << "Вход" << 7 << true;
        bookmark.insert("Param", QJsonObject{{"Comment", ""}});
        QTest::newRow("empty comment") << bookmark << quint64(900) << "Закладка"
                                       << "y"
                                       << "Вход" << 7 << true;
        QJsonObject unavailable = journaltest::event_object(901, 2, 121, t);
        unavailable.remove("Name");
        QTest::newRow("121") << unavailable << quint64(901) << "Недоступна"
                             << "Недоступна"
                             << "Склад" << 0 << false;
        QJsonObject motion = journaltest::event_object(902, 2, 126, t);
        motion.insert("UserID", 9);
        QTest::newRow("126") << motion << quint64(902) << "Движение"
                             << "Событие 902"
                             << "Склад" << 0 << false;
        const QJsonObject named{{"ID", 903}, {"CameraID", 1}, {"EventSubjectID", 777}, {"Time", double(t)}, {"CTS", double(t)},
                                {"Name", "Имя"}};
        QTest::newRow("unlisted, a name") << named << quint64(903) << "Имя"
                                          << "Имя"
                                          << "Вход" << 0 << false;
        QJsonObject big = journaltest::event_object(0, 1, 100, t);
        big.insert("ID", 1.0e19);
        QTest::newRow("large number") << big << quint64(10000000000000000000ULL) << "Тревога"
                                      << "Событие 0"
                                      << "Вход" << 0 << false;
        QTest::newRow("unknown camera") << journaltest::event_object(904, 42, 100, t) << quint64(904) << "Тревога"
                                        << "Событие 904" << QString() << 0 << false;
        // Without "EventSubjectName", with the server's text about the event.
        QJsonObject described = journaltest::event_object(905, 1, 126, t);
        described.insert("Message2", "Движение в кадре");
        QTest::newRow("126 with a text") << described << quint64(905) << "Движение"
                                         << "Движение в кадре"
                                         << "Вход" << 0 << false;
    }

    void reply_rows()
    {
        QFETCH(QJsonObject, object);
        QFETCH(quint64, id);
        VEvents journal(nullptr, clock.get());
        journal.onEventsReadyFilter(journal.current_filter(), QString(), QJsonArray{object});
        const models::events::record row = journal.events_model()->record_of({QString(), id});
        QCOMPARE(row.ident.id, id);
        QTEST(row.subject_name, "type");
        QTEST(row.description, "description");
        QTEST(row.camera_name, "camera");
        QTEST(int(row.author), "author");
        QTEST(!row.icon.isNull(), "icon");
        QCOMPARE(row.server_name, host_of(servers.a));
        QCOMPARE(row.time, QDateTime::fromSecsSinceEpoch(qint64(object.value("Time").toDouble()), Qt::LocalTime));
        QVERIFY(!row.highlighted);
    }

    // The same event as a live event fills every column as its reply row does; only
    // the highlight differs.
    void live_rows_match_reply_rows_data() { reply_rows_data(); }

    void live_rows_match_reply_rows()
    {
        QFETCH(QJsonObject, object);
        QFETCH(quint64, id);
        VEvents replied(nullptr, clock.get());
        replied.onEventsReadyFilter(replied.current_filter(), QString(), QJsonArray{object});
        VEvents live(nullptr, clock.get());
        live.add_event_record(db::events::make_event(QJsonDocument(object), QString()));
        const QAbstractItemModel* a = replied.events_model();
        const QAbstractItemModel* b = live.events_model();
        QCOMPARE(a->rowCount(), 1);
        QCOMPARE(b->rowCount(), 1);
        for (int column = 0; column < a->columnCount(); ++column) {
            for (int role : {int(Qt::DisplayRole), int(models::events::value_role), int(models::events::subject_role),
                             int(models::events::author_role)})
                QCOMPARE(b->index(0, column).data(role), a->index(0, column).data(role));
            QCOMPARE(b->index(0, column).data(Qt::DecorationRole).isNull(),
                     a->index(0, column).data(Qt::DecorationRole).isNull());
        }
        QCOMPARE(live.events_model()->record_of({QString(), id}).server_name,
                 replied.events_model()->record_of({QString(), id}).server_name);
        QVERIFY(live.events_model()->record_of({QString(), id}).highlighted);
    }

    // A slow first page: the table shows its spinner from the request on, not an
    // empty journal, and hides it with the rows; a failed one hides it too.
    void slow_first_page_shows_the_spinner()
    {
        VEvents journal(nullptr, clock.get());
        QVERIFY(servers.a.add_rule(testsupport::rule("/api/getEvents").delay(3000).count(1)));
        QVERIFY(show(journal));
        QVERIFY(journal.table()->is_loading());
        QCOMPARE(journal.events_model()->rowCount(), 0);
        QVERIFY(!journal.is_loading()); // no paging pass: the controls stay usable
        QTRY_COMPARE_WITH_TIMEOUT(journal.events_model()->rowCount(), VEvents::page_size,
                                  testsupport::event_deadline_ms);
        QVERIFY(!journal.table()->is_loading());

        recorded_boxes boxes;
        QVERIFY(servers.a.add_rule(testsupport::rule("/api/getEvents").delay(500).status(500).count(1)));
        journal.findChild<QPushButton*>(QStringLiteral("apply_btn"))->click();
        QVERIFY(journal.table()->is_loading());
        QTRY_COMPARE_WITH_TIMEOUT(boxes.seen.size(), 1, testsupport::event_deadline_ms);
        QVERIFY(!journal.table()->is_loading());
    }

    // Hidden, live events are queued once each and counted; events of unknown
    // subjects never show. Visible, they are highlighted rows on top, whatever the
    // lists hold; a show with highlighted rows asks again without clearing.
    void live_events()
    {
        VEvents journal(nullptr, clock.get());
        QSignalSpy unread(&journal, &VEvents::unread_event);
        const auto queued = live_event(QString(), 500, 1, 100, servers.now);
        journal.sse_event(QString(), queued);
        journal.sse_event(QString(), queued);
        journal.sse_event(QString(), live_event(QString(), 501, 1, 999, servers.now));
        QCOMPARE(unread.size(), 1);
        QCOMPARE(unread.at(0).at(0).value<size_t>(), size_t(1));
        QCOMPARE(journal.unread_count(), 1);

        QVERIFY(show(journal));
        QTRY_COMPARE_WITH_TIMEOUT(journal.events_model()->rowCount(), VEvents::page_size,
                                  testsupport::event_deadline_ms);
        QVERIFY(set_camera(journal, common::camera::ident(QString(), 1), false));
        QSignalSpy inserted(journal.events_model(), &QAbstractItemModel::rowsInserted);
        journal.sse_event(QString(), live_event(QString(), 1000, 1, 100, servers.now));
        journal.sse_event(QString(), live_event(QString(), 1001, 1, 999, servers.now));
        journal.sse_event(QString(), live_event(QString(), 1002, 2, 100, servers.now));
        journal.sse_event(QString(), live_event(QString(), 1003, 2, 100, servers.now.addSecs(1)));
        // The live rows of one pass of the event loop go in at once.
        QTRY_COMPARE_WITH_TIMEOUT(journal.events_model()->rowCount(), VEvents::page_size + 3,
                                  testsupport::event_deadline_ms);
        QCOMPARE(inserted.size(), 1);
        const QModelIndex top = journal.events_proxy()->index(0, 0);
        QCOMPARE(top.data(models::events::ident_role).value<db::events::ident>().id, quint64(1003));
        QVERIFY(journal.events_model()->record_of({QString(), 1000}).highlighted);
        QCOMPARE(unread.size(), 1);

        // The same selection as the first show: every row it brings is there already.
        QVERIFY(set_camera(journal, common::camera::ident(QString(), 1), true));
        QVERIFY(servers.a.clear_requests());
        QSignalSpy replies(db::events::manager::instance(), &db::events::manager::eventsReadyFilter);
        QShowEvent again;
        QCoreApplication::sendEvent(&journal, &again);
        QTRY_COMPARE_WITH_TIMEOUT(replies.size(), 1, testsupport::event_deadline_ms);
        deliver_posted();
        QCOMPARE(journal.events_model()->rowCount(), VEvents::page_size + 3);
        QVERIFY(journal.events_model()->record_of({QString(), 1000}).highlighted);
        journal.hide();
        QVERIFY(!journal.events_model()->has_highlighted());
    }

    // More live events in one pass of the event loop than a batch holds: the batch
    // goes in at once, and the rest is told once as not shown.
    void live_rows_past_the_batch_are_told()
    {
        VEvents journal(nullptr, clock.get());
        QVERIFY(show(journal));
        QTRY_COMPARE_WITH_TIMEOUT(journal.events_model()->rowCount(), VEvents::page_size,
                                  testsupport::event_deadline_ms);
        QSignalSpy told(&journal, &VEvents::live_events_not_shown);
        QSignalSpy inserted(journal.events_model(), &QAbstractItemModel::rowsInserted);
        constexpr int extra = 25;
        for (int i = 0; i < VEvents::max_live_batch + extra; ++i)
            journal.sse_event(QString(), live_event(QString(), 100000 + quint64(i), 1, 100, servers.now));
        QCOMPARE(journal.events_model()->rowCount(), VEvents::page_size);
        QTRY_COMPARE_WITH_TIMEOUT(told.size(), 1, testsupport::event_deadline_ms);
        QCOMPARE(told.at(0).at(0).toLongLong(), qint64(extra));
        QCOMPARE(inserted.size(), 1);
        // Only the newest live rows stay, beside the page asked for.
        QCOMPARE(journal.events_model()->live_rows(), VEvents::max_live_rows);
        QCOMPARE(journal.events_model()->rowCount(), VEvents::max_live_rows + VEvents::page_size);
        QVERIFY(journal.events_model()->contains({QString(), 100000 + quint64(VEvents::max_live_batch) - 1}));
        // The next pass shows what comes and tells nothing more.
        journal.sse_event(QString(), live_event(QString(), 199999, 1, 100, servers.now));
        QTRY_COMPARE_WITH_TIMEOUT(inserted.size(), 2, testsupport::event_deadline_ms);
        QCOMPARE(told.size(), 1);
    }

    // A sustained flood into the shown journal: after every pass the table holds at
    // most the cap (plus the tenth it trims at), the newest rows; events whose rows
    // come late (the program held them) say so above the table with "Применить
    // фильтр", which reloads the newest page; events in time again hide the notice.
    // Scrolled to its end, the table pages on below the oldest row it kept.
    void flood_keeps_the_cap_and_says_behind()
    {
        VEvents journal(nullptr, clock.get());
        QVERIFY(show(journal));
        QTRY_COMPARE_WITH_TIMEOUT(journal.events_model()->rowCount(), VEvents::page_size,
                                  testsupport::event_deadline_ms);
        auto* notice = journal.findChild<QLabel*>(QStringLiteral("behind_notice"));
        QVERIFY(notice);
        QVERIFY(!notice->isVisible());

        journal.sse_event(QString(), live_event(QString(), 200000, 1, 100, servers.now));
        QTRY_COMPARE_WITH_TIMEOUT(journal.events_model()->rowCount(), VEvents::page_size + 1,
                                  testsupport::event_deadline_ms);
        QVERIFY(!journal.is_behind());

        quint64 id = 200001;
        for (int pass = 0; pass < 8; ++pass) {
            // Each pass's rows come 30 s after its events reached the journal, by the clock.
            for (int i = 0; i < 400; ++i, ++id)
                journal.sse_event(QString(), live_event(QString(), id, 1 + i % 2, 100, servers.now));
            clock->advance(30000);
            QTRY_VERIFY_WITH_TIMEOUT(journal.events_model()->contains({QString(), id - 1}),
                                     testsupport::event_deadline_ms);
            QVERIFY2(journal.events_model()->rowCount() <= VEvents::max_live_rows + VEvents::max_live_rows / 10,
                     qPrintable(QString::number(journal.events_model()->rowCount())));
        }
        QVERIFY(journal.is_behind());
        QVERIFY(notice->isVisible());
        QVERIFY2(notice->text().contains(QStringLiteral("Применить фильтр")), qPrintable(notice->text()));
        // The oldest live rows went; the newest stayed.
        QVERIFY(!journal.events_model()->contains({QString(), 200001}));
        QVERIFY(journal.events_model()->contains({QString(), id - 1}));

        // The end of the table asks below the oldest row it kept.
        const quint64 lowest = journal.events_model()->lowest_ids().value(QString());
        QSignalSpy need(&journal, &VEvents::need_events);
        journal.table()->scrollToBottom();
        QTRY_COMPARE_WITH_TIMEOUT(need.size(), 1, testsupport::event_deadline_ms);
        QCOMPARE(need.at(0).at(0).value<db::events::event_filter>().upper_id, lowest - 1);
        QTRY_VERIFY_WITH_TIMEOUT(!journal.is_loading(), testsupport::event_deadline_ms);

        // "Применить фильтр": the newest page again.
        journal.findChild<QPushButton*>(QStringLiteral("apply_btn"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(journal.events_model()->rowCount(), VEvents::page_size,
                                  testsupport::event_deadline_ms);
        // An event in time again: the notice goes.
        journal.sse_event(QString(), live_event(QString(), id, 1, 100, clock->now()));
        QTRY_VERIFY_WITH_TIMEOUT(!journal.is_behind(), testsupport::event_deadline_ms);
        QVERIFY(!notice->isVisible());

        // Late again, then the flood ends: the last late events were the end of the
        // backlog, and the notice goes once none has come for a while.
        journal.sse_event(QString(), live_event(QString(), ++id, 1, 100, servers.now));
        clock->advance(30000);
        QTRY_VERIFY_WITH_TIMEOUT(journal.is_behind(), testsupport::event_deadline_ms);
        clock->advance(VEvents::behind_after_s * 1000 - 1000);
        QCoreApplication::processEvents();
        QVERIFY(journal.is_behind());
        // One more event held 6 s: late too, and the quiet time counts from its row.
        journal.sse_event(QString(), live_event(QString(), ++id, 1, 100, servers.now));
        clock->advance(6000);
        QTRY_VERIFY_WITH_TIMEOUT(journal.events_model()->contains({QString(), id}), testsupport::event_deadline_ms);
        QVERIFY(journal.is_behind());
        clock->advance(VEvents::behind_after_s * 1000 - 1000);
        QCoreApplication::processEvents();
        QVERIFY(journal.is_behind());
        QVERIFY(notice->isVisible());
        clock->advance(1000);
        QTRY_VERIFY_WITH_TIMEOUT(!journal.is_behind(), testsupport::event_deadline_ms);
        QVERIFY(!notice->isVisible());
    }

    // One event stamped an hour (or ten minutes) ahead, then events in time: the
    // stamp from the future is no measure of lateness, and the journal never says
    // that it is behind.
    void a_future_stamp_is_no_measure_data()
    {
        QTest::addColumn<int>("ahead_s");
        QTest::newRow("an hour ahead") << 3600;
        QTest::newRow("ten minutes ahead") << 600;
    }

    void a_future_stamp_is_no_measure()
    {
        QFETCH(int, ahead_s);
        VEvents journal(nullptr, clock.get());
        QVERIFY(show(journal));
        QTRY_COMPARE_WITH_TIMEOUT(journal.events_model()->rowCount(), VEvents::page_size,
                                  testsupport::event_deadline_ms);
        quint64 id = 300000;
        journal.sse_event(QString(), live_event(QString(), id, 1, 100, clock->now().addSecs(ahead_s)));
        QTRY_VERIFY_WITH_TIMEOUT(journal.events_model()->contains({QString(), id}), testsupport::event_deadline_ms);
        ++id;
        for (int pass = 0; pass < 8; ++pass) {
            clock->advance(1000);
            for (int i = 0; i < 20; ++i, ++id)
                journal.sse_event(QString(), live_event(QString(), id, 1 + i % 2, 100, clock->now()));
            QTRY_VERIFY_WITH_TIMEOUT(journal.events_model()->contains({QString(), id - 1}),
                                     testsupport::event_deadline_ms);
            auto* notice = journal.findChild<QLabel*>(QStringLiteral("behind_notice"));
            QVERIFY2(!journal.is_behind() && !notice->isVisible(), qPrintable(notice->text()));
        }
        journal.hide();
    }

    // Events from the server's stream whose stamps other clocks decide: a server
    // 10 s or 3 h ahead of ours, or one camera an hour behind an in-time server.
    // While their rows come at once the journal is in time, whatever the stamps; when
    // the program holds them 8 s between their arrival and their rows (a receiver
    // after the journal holds the thread), it says it is 8 s behind; then in time again.
    void lateness_is_the_journals_own_backlog_data()
    {
        QTest::addColumn<int>("server_ahead_s");
        QTest::addColumn<int>("camera_2_ahead_s");
        QTest::newRow("server 10 s ahead") << 10 << 0;
        QTest::newRow("server 3 h ahead") << 3 * 3600 << 0;
        QTest::newRow("camera an hour behind") << 0 << -3600;
    }

    void lateness_is_the_journals_own_backlog()
    {
        QFETCH(int, server_ahead_s);
        QFETCH(int, camera_2_ahead_s);
        static quint64 id = 600000;
        VEvents journal(nullptr, clock.get());
        QVERIFY(show(journal));
        QTRY_COMPARE_WITH_TIMEOUT(journal.events_model()->rowCount(), VEvents::page_size,
                                  testsupport::event_deadline_ms);
        auto* notice = journal.findChild<QLabel*>(QStringLiteral("behind_notice"));
        db::events::manager* manager = db::events::manager::instance();
        // The stream ends with the row, passed or not.
        struct stream_scope {
            ~stream_scope() { db::events::manager::instance()->remove_sse_server(QString()); }
        } scope;
        manager->add_sse_server(db::servers::instance()->find(QString()));
        // A stream of an earlier row may still count as open until a push finds it gone.
        QTRY_VERIFY_WITH_TIMEOUT(servers.a.events_open() >= 1, testsupport::event_deadline_ms);
        // Twenty events stamped by the server's clock (and camera 2's), the newest last.
        const auto push = [&] {
            const qint64 now = clock->now().toSecsSinceEpoch() + server_ahead_s;
            QByteArray chunk;
            for (int i = 0; i < 20; ++i, ++id) {
                const int camera = 1 + i % 2;
                const qint64 stamp = now + (camera == 2 ? camera_2_ahead_s : 0);
                chunk += "data: " + QJsonDocument(journaltest::event_object(id, camera, 100, stamp)).toJson(QJsonDocument::Compact)
                         + "\n\n";
            }
            return servers.a.events_push(chunk) >= 1;
        };
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        for (int pass = 0; pass < 5; ++pass) {
            clock->advance(1000);
            QVERIFY(push());
            QTRY_VERIFY_WITH_TIMEOUT(journal.events_model()->contains({QString(), id - 1}),
                                     testsupport::event_deadline_ms);
            QVERIFY2(!journal.is_behind() && !notice->isVisible(), qPrintable(tag + ": " + notice->text()));
        }

        auto stall = std::make_unique<QObject>();
        bool stalled = false;
        connect(manager, &db::events::manager::sse_event, stall.get(), [&](QString, db::events::event_ptr) {
            if (!stalled) {
                stalled = true;
                clock->advance(8000);
            }
        });
        QVERIFY(push());
        QTRY_VERIFY_WITH_TIMEOUT(journal.events_model()->contains({QString(), id - 1}), testsupport::event_deadline_ms);
        QCoreApplication::processEvents();
        qInfo("%s: behind %d, notice \"%s\"", qPrintable(tag), int(journal.is_behind()), qPrintable(notice->text()));
        QVERIFY2(journal.is_behind() && notice->isVisible(), qPrintable(tag));
        QVERIFY2(notice->text().contains(QStringLiteral("опозданием на 8 с")), qPrintable(notice->text()));
        stall.reset();

        clock->advance(1000);
        QVERIFY(push());
        QTRY_VERIFY_WITH_TIMEOUT(journal.events_model()->contains({QString(), id - 1}), testsupport::event_deadline_ms);
        QTRY_VERIFY_WITH_TIMEOUT(!journal.is_behind(), testsupport::event_deadline_ms);
        QVERIFY(!notice->isVisible());
        manager->remove_sse_server(QString());
        journal.hide();
    }

    // 1 200 stored events, and 250 live ones from the stream before each of 20 pages
    // back (500 a second): the requests go down the history, each below the last
    // page; the rows asked for all stay; live events neither take rows away nor move
    // them while the user looks back: a row keeps its place under the pointer, and the
    // events are counted on "Новых событий: N", whose click returns to the newest.
    void paging_back_while_events_come()
    {
        const qint64 last = servers.now.toSecsSinceEpoch() - 60;
        QJsonArray stored;
        for (quint64 id = 1; id <= 1200; ++id)
            stored.append(journaltest::event_object(id, id % 2 ? 1 : 2, 100, last - qint64(1200 - id) * 60));
        QByteArray original;
        {
            QFile file(servers.dir_a.file(QStringLiteral("events.json")));
            QVERIFY(file.open(QIODevice::ReadOnly));
            original = file.readAll();
        }
        QVERIFY(servers.dir_a.write("events.json", QJsonDocument(stored).toJson()));
        QVERIFY(servers.a.reset());
        QString error;
        QVERIFY2(journaltest::servers::sign_in(QString(), QStringLiteral("op"), error), qPrintable(error));

        VEvents journal(nullptr, clock.get());
        QVERIFY(show(journal));
        QTRY_COMPARE_WITH_TIMEOUT(journal.events_model()->rowCount(), VEvents::page_size,
                                  testsupport::event_deadline_ms);
        db::events::manager* manager = db::events::manager::instance();
        struct stream_scope {
            ~stream_scope() { db::events::manager::instance()->remove_sse_server(QString()); }
        } scope;
        manager->add_sse_server(db::servers::instance()->find(QString()));
        // A stream of an earlier test may still count as open until a push finds it gone.
        QTRY_VERIFY_WITH_TIMEOUT(servers.a.events_open() >= 1, testsupport::event_deadline_ms);
        int streamed = 0;
        QObject counter;
        connect(manager, &db::events::manager::sse_event, &counter, [&streamed](QString, db::events::event_ptr) {
            ++streamed;
        });
        static quint64 live = 1000000;
        const auto push_live = [&](int count) {
            const int before = streamed;
            QByteArray chunk;
            for (int i = 0; i < count; ++i, ++live)
                chunk += "data: "
                         + QJsonDocument(journaltest::event_object(live, 1 + i % 2, 100, clock->now().toSecsSinceEpoch()))
                               .toJson(QJsonDocument::Compact)
                         + "\n\n";
            if (servers.a.events_push(chunk) < 1)
                return false;
            const bool all = QTest::qWaitFor([&] { return streamed >= before + count; }, testsupport::event_deadline_ms);
            QCoreApplication::processEvents();
            return all;
        };
        QVERIFY(servers.a.clear_requests());

        for (int page = 1; page <= 20; ++page) {
            QVERIFY(push_live(250));
            journal.table()->scrollToBottom();
            // A table whose end asks for nothing more ends the walk: the list below
            // tells what was asked.
            if (!QTest::qWaitFor([&] { return journaltest::event_requests(servers.a).size() == page; },
                                 testsupport::event_deadline_ms))
                break;
            QTRY_VERIFY_WITH_TIMEOUT(!journal.is_loading(), testsupport::event_deadline_ms);
            deliver_posted();
        }
        QStringList upper;
        for (const auto& request : journaltest::event_requests(servers.a))
            upper << request.value(QStringLiteral("UpperID"));
        int history = 0;
        for (quint64 id = 1; id <= 1200; ++id)
            history += journal.events_model()->contains({QString(), id}) ? 1 : 0;
        qInfo("pages asked below %s; %d of the stored events shown, %d rows", qPrintable(upper.join(QLatin1Char(' '))),
              history, journal.events_model()->rowCount());
        QStringList expected;
        for (int page = 1; page <= 20; ++page)
            expected << QString::number(1200 - 50 * page);
        QCOMPARE(upper, expected);
        for (quint64 id = 1200 - 50 * 20; id <= 1200; ++id)
            QVERIFY2(journal.events_model()->contains({QString(), id}), qPrintable(QString::number(id)));
        QVERIFY(journal.is_looking_back());
        const qint64 held = journal.held_live_count();
        auto* fresh = journal.findChild<QPushButton*>(QStringLiteral("new_events_btn"));
        QVERIFY(fresh && fresh->isVisible());
        QCOMPARE(fresh->text(), QStringLiteral("Новых событий: %1").arg(held));
        qInfo("20 pages back: %lld live events held, %d rows", held, journal.events_model()->rowCount());

        // A row under the pointer stays there while events come; a click on it opens it.
        QTableView* table = journal.table();
        const QModelIndex aimed = table->indexAt(QPoint(10, table->viewport()->height() / 2));
        QVERIFY(aimed.isValid());
        const auto aimed_id = aimed.data(models::events::ident_role).value<db::events::ident>();
        const QPoint spot = table->visualRect(aimed).center();
        QVERIFY(push_live(250));
        QCOMPARE(table->indexAt(spot).data(models::events::ident_role).value<db::events::ident>(), aimed_id);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, spot);
        QVERIFY(push_live(250));
        const QModelIndexList selected = table->selectionModel()->selectedRows();
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected.first().data(models::events::ident_role).value<db::events::ident>(), aimed_id);
        QCOMPARE(table->indexAt(spot).data(models::events::ident_role).value<db::events::ident>(), aimed_id);
        QCOMPARE(journal.held_live_count(), held + 500);

        // "Новых событий": the newest page from the top; live rows come in again.
        fresh->click();
        QTRY_COMPARE_WITH_TIMEOUT(journal.events_model()->rowCount(), VEvents::page_size,
                                  testsupport::event_deadline_ms);
        QVERIFY(!fresh->isVisible());
        QCOMPARE(journal.held_live_count(), qint64(0));
        QVERIFY(push_live(10));
        QTRY_VERIFY_WITH_TIMEOUT(journal.events_model()->contains({QString(), live - 1}), testsupport::event_deadline_ms);

        journal.hide();
        QVERIFY(servers.dir_a.write("events.json", original));
        QVERIFY(servers.a.reset());
        QVERIFY2(journaltest::servers::sign_in(QString(), QStringLiteral("op"), error), qPrintable(error));
    }

    // Nothing queued: nothing happens. Queued events: every camera checked, a fresh
    // request, the events as highlighted rows, no unread events left.
    void queue_taken_over()
    {
        VEvents journal(nullptr, clock.get());
        QSignalSpy need(&journal, &VEvents::need_events);
        QSignalSpy unread(&journal, &VEvents::unread_event);
        journal.reset_filter();
        QCOMPARE(need.size(), 0);
        QVERIFY(set_camera(journal, common::camera::ident(QString(), 2), false));
        journal.sse_event(QString(), live_event(QString(), 600, 2, 100, servers.now));
        journal.sse_event(QString(), live_event(QString(), 601, 3, 101, servers.now));
        QCOMPARE(unread.size(), 2);
        journal.reset_filter();
        QCOMPARE(need.size(), 1);
        QCOMPARE(need.at(0).at(0).value<db::events::event_filter>().cameras_of(QString()).size(), 3);
        QCOMPARE(journal.checked_cameras().size(), 3);
        QCOMPARE(journal.events_model()->rowCount(), 2);
        QVERIFY(journal.events_model()->record_of({QString(), 600}).highlighted);
        QVERIFY(journal.events_model()->record_of({QString(), 601}).highlighted);
        QCOMPARE(unread.last().at(0).value<size_t>(), size_t(0));
        QCOMPARE(journal.unread_count(), 0);
    }

    // Hidden through a flood of live events, pictures first: the queue keeps within
    // its bytes (the oldest pictures go first, their rows stay) and its count (then
    // the oldest events go), and the unread count is every event that came. Shown,
    // the kept events become rows.
    void unread_queue_is_bounded()
    {
        db::events::manager* manager = db::events::manager::instance();
        // For one reload only: the next one brings the fixture's table back.
        QVERIFY(servers.a.add_rule(QJsonObject{
            {"path", "/api/GetFilterEventSubjectIDsWithCameraIDs"},
            {"count", 1},
            {"body", R"([{"ID": 100, "Name": "Тревога", "CameraIDs": [1, 2]}, {"ID": 515, "Name": "Лицо", "CameraIDs": [1]}])"}}));
        manager->reload_event_subjects();
        QTRY_VERIFY_WITH_TIMEOUT(manager->event_subjects().contains(515), testsupport::event_deadline_ms);

        QImage frame(db::events::max_picture_width, db::events::max_picture_height, QImage::Format_RGB32);
        frame.fill(Qt::darkGreen);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(frame.save(&buffer, "JPEG"));
        const qint64 picture_bytes = qint64(frame.width()) * frame.height() * 4;

        VEvents journal(nullptr, clock.get());
        QSignalSpy unread(&journal, &VEvents::unread_event);
        constexpr int pictures = 12;
        std::vector<std::weak_ptr<db::events::event>> made;
        for (int i = 1; i <= pictures; ++i) {
            QJsonObject object = journaltest::event_object(quint64(7000 + i), 1, 515, servers.now.toSecsSinceEpoch());
            object.insert("Param", QJsonObject{{"Image", QString::fromLatin1(jpeg.toBase64())}});
            const db::events::event_ptr event = db::events::make_event(QJsonDocument(object), QString());
            QVERIFY(!event->image().isNull());
            made.push_back(event);
            journal.sse_event(QString(), event);
        }
        int held = 0;
        for (const auto& event : made)
            held += event.expired() ? 0 : 1;
        qInfo("%d events with pictures of %lld bytes queued: %d pictures held (%lld bytes)", pictures, picture_bytes,
              held, held * picture_bytes);
        QCOMPARE(journal.unread_count(), pictures);
        QCOMPARE(unread.last().at(0).value<size_t>(), size_t(pictures));
        QVERIFY(held * picture_bytes <= events::unread_queue::max_bytes);
        QVERIFY(held > 0);
        // The newest keep theirs.
        QVERIFY(!made.back().expired());

        // More events than the count bound: the oldest go, the count keeps all.
        const int texts = events::unread_queue::max_events + 100;
        for (int i = 1; i <= texts; ++i)
            journal.sse_event(QString(), live_event(QString(), quint64(8000 + i), 1, 100, servers.now));
        QCOMPARE(journal.unread_count(), pictures + texts);
        QCOMPARE(unread.last().at(0).value<size_t>(), size_t(pictures + texts));

        journal.reset_filter();
        QCOMPARE(journal.events_model()->rowCount(), events::unread_queue::max_events);
        QVERIFY(journal.events_model()->record_of({QString(), quint64(8000 + texts)}).highlighted);
        QCOMPARE(journal.events_model()->record_of({QString(), 7001}).ident.id, quint64(0));
        QCOMPARE(unread.last().at(0).value<size_t>(), size_t(0));
        QCOMPARE(journal.unread_count(), 0);

        QVERIFY(settle());
        manager->reload_event_subjects();
        QTRY_VERIFY_WITH_TIMEOUT(!manager->event_subjects().contains(515), testsupport::event_deadline_ms);
        QVERIFY(manager->event_subjects().contains(215));
    }

    // A live bookmark whose comment is megabytes long: the table's cell shows a
    // bounded part of it; the row, and so the exported file, keep all of it.
    void long_description_is_cut_when_shown()
    {
        VEvents journal(nullptr, clock.get());
        QVERIFY(show(journal));
        QTRY_COMPARE_WITH_TIMEOUT(journal.events_model()->rowCount(), VEvents::page_size,
                                  testsupport::event_deadline_ms);
        QString comment = QStringLiteral("Начало ");
        while (comment.size() < 3900 * 1000)
            comment += QStringLiteral("длинный комментарий ");
        QJsonObject object = journaltest::event_object(9001, 1, 215, servers.now.toSecsSinceEpoch());
        object.insert("Message2", comment);
        QElapsedTimer shown;
        shown.start();
        journal.sse_event(QString(), db::events::make_event(QJsonDocument(object), QString()));
        QTRY_COMPARE_WITH_TIMEOUT(journal.events_model()->rowCount(), VEvents::page_size + 1,
                                  testsupport::event_deadline_ms);
        journal.repaint();
        qInfo("a description of %d characters shown in %lld ms", int(comment.size()), shown.elapsed());

        QModelIndex cell;
        for (int row = 0; row < journal.events_proxy()->rowCount() && !cell.isValid(); ++row) {
            const QModelIndex index = journal.events_proxy()->index(row, 4);
            if (index.data(models::events::ident_role).value<db::events::ident>().id == 9001)
                cell = index;
        }
        QVERIFY(cell.isValid());
        QCOMPARE(cell.data().toString(), comment);
        auto* delegate = qobject_cast<QStyledItemDelegate*>(journal.table()->itemDelegate(cell));
        QVERIFY(delegate);
        const QString text = delegate->displayText(cell.data(), QLocale());
        QCOMPARE(text.size(), utils::max_shown_text);
        QVERIFY(text.startsWith(QStringLiteral("Начало длинный")));
        QVERIFY(text.endsWith(QChar(0x2026)));
        QVERIFY(events_csv::document(*journal.events_proxy()).contains(comment.toUtf8()));
        journal.hide();
    }

    // A reply to the filter before "Применить фильтр" adds nothing to the new one.
    void a_stale_reply_adds_nothing()
    {
        VEvents journal(nullptr, clock.get());
        QSignalSpy replies(db::events::manager::instance(), &db::events::manager::eventsReadyFilter);
        // The held first reply must outlast the clicks below even on a loaded machine.
        QVERIFY(servers.a.add_rule(testsupport::rule("/api/getEvents").delay(5000).count(1)));
        QVERIFY(show(journal));
        // The first page's request must be at the server, held by the rule, before the
        // filter changes: on a loaded machine the clicks below can overtake it.
        QTRY_COMPARE_WITH_TIMEOUT(event_requests(servers.a).size(), 1, testsupport::event_deadline_ms);
        QVERIFY(set_camera(journal, common::camera::ident(QString(), 1), false));
        QVERIFY(set_camera(journal, common::camera::ident(QString(), 2), false));
        journal.findChild<QPushButton*>(QStringLiteral("apply_btn"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(replies.size(), 2, testsupport::event_deadline_ms);
        deliver_posted();
        QCOMPARE(camera_lists(event_requests(servers.a)), (QStringList{"[0]", "[3]"}));
        QCOMPARE(journal.events_model()->rowCount(), 0);
    }
};

VELUNAR_TEST(events_journal_test)

// Two servers: servers coming and going, paging, its time-out and the rows of the
// second server.
class events_journal_paging_test : public QObject
{
    Q_OBJECT

    journaltest::servers servers;
    std::unique_ptr<utils::manual_clock> clock;
    QString ident_b;

    bool scroll_to_end(VEvents& journal)
    {
        QScrollBar* bar = journal.table()->verticalScrollBar();
        // The range follows the rows once the view has laid them out.
        if (!QTest::qWaitFor([bar] { return bar->maximum() > 0; }, testsupport::event_deadline_ms))
            return false;
        bar->setValue(bar->maximum());
        return true;
    }

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        QString error;
        QVERIFY2(servers.start(error), qPrintable(error));
        QVERIFY2(servers.add_a(error), qPrintable(error));
    }

    void init()
    {
        clock = std::make_unique<utils::manual_clock>(servers.now);
        QVERIFY(settle());
        QVERIFY(servers.a.clear_requests());
        QVERIFY(servers.b.clear_requests());
    }

    void cleanupTestCase()
    {
        servers.remove_b();
        if (db::server* main = db::servers::instance()->find(QString()))
            db::servers::instance()->remove(main->ident());
    }

    // A server added rebuilds both lists, checks kept, and names hosts in the table;
    // one removed rebuilds them and asks again from scratch.
    void servers_come_and_go()
    {
        VEvents journal(nullptr, clock.get());
        QVERIFY(set_camera(journal, common::camera::ident(QString(), 2), false));
        QSignalSpy need(&journal, &VEvents::need_events);
        QString error;
        ident_b = servers.add_b(error);
        QVERIFY2(!ident_b.isEmpty(), qPrintable(error));
        QCOMPARE(need.size(), 0);
        QCOMPARE(journal.checked_cameras(),
                 (QVariantList{QVariant::fromValue(common::camera::ident(QString(), 1)),
                               QVariant::fromValue(common::camera::ident(QString(), 3))}));
        journal.onEventsReadyFilter(journal.current_filter(), QString(),
                                    {journaltest::event_object(7, 1, 100, servers.now.toSecsSinceEpoch())});
        const QModelIndex camera = journal.events_model()->index(0, 1);
        QCOMPARE(camera.data().toString(), host_of(servers.a) + QStringLiteral(" / Вход"));

        servers.remove_b();
        QCOMPARE(need.size(), 1);
        QCOMPARE(journal.events_model()->rowCount(), 0);
        ident_b = servers.add_b(error);
        QVERIFY2(!ident_b.isEmpty(), qPrintable(error));
    }

    // Two servers whose clocks are 10 s apart: the events of each come in time by its
    // own clock, and neither is measured against the other's.
    void servers_with_clocks_apart_are_not_late()
    {
        VEvents journal(nullptr, clock.get());
        QVERIFY(show(journal));
        QTRY_VERIFY_WITH_TIMEOUT(journal.events_model()->rowCount() >= VEvents::page_size,
                                 testsupport::event_deadline_ms);
        quint64 id = 400000;
        for (int pass = 0; pass < 6; ++pass) {
            clock->advance(1000);
            // One pass each: the first server's event, then the second's.
            journal.sse_event(QString(), live_event(QString(), id++, 1, 100, clock->now()));
            QTRY_VERIFY_WITH_TIMEOUT(journal.events_model()->contains({QString(), id - 1}),
                                     testsupport::event_deadline_ms);
            journal.sse_event(ident_b, live_event(ident_b, id++, 1, 100, clock->now().addSecs(-10)));
            QTRY_VERIFY_WITH_TIMEOUT(journal.events_model()->contains({ident_b, id - 1}),
                                     testsupport::event_deadline_ms);
            auto* notice = journal.findChild<QLabel*>(QStringLiteral("behind_notice"));
            QVERIFY2(!journal.is_behind(), qPrintable(notice->text()));
        }
        // The journal holds the second server's next event 30 s before its row: late.
        journal.sse_event(ident_b, live_event(ident_b, id++, 1, 100, clock->now().addSecs(-10)));
        clock->advance(30000);
        QTRY_VERIFY_WITH_TIMEOUT(journal.is_behind(), testsupport::event_deadline_ms);
        journal.hide();
    }

    // The end of the table asks each server for the page below the oldest event its
    // replies brought (live rows aside); nothing while a pass runs or upwards; the
    // controls wait for both replies.
    void paging_per_server()
    {
        VEvents journal(nullptr, clock.get());
        QVERIFY(show(journal));
        QTRY_COMPARE_WITH_TIMEOUT(journal.events_model()->rowCount(), VEvents::page_size,
                                  testsupport::event_deadline_ms);
        QTRY_COMPARE_WITH_TIMEOUT(event_requests(servers.b).size(), 1, testsupport::event_deadline_ms);
        QCOMPARE(journal.events_model()->last_ids().value(QString()), quint64(26));
        journal.sse_event(QString(), live_event(QString(), 90, 1, 100, servers.now));
        QVERIFY(servers.a.clear_requests());
        QVERIFY(servers.b.clear_requests());
        QVERIFY(servers.b.add_rule(testsupport::rule("/api/getEvents").delay(3000).count(1)));

        QSignalSpy need(&journal, &VEvents::need_events);
        QVERIFY(scroll_to_end(journal));
        QCOMPARE(need.size(), 2);
        QVERIFY(journal.is_loading());
        QVERIFY(!journal.table()->isEnabled());
        QScrollBar* bar = journal.table()->verticalScrollBar();
        bar->setValue(bar->maximum() - 1);
        bar->setValue(bar->maximum());
        QCOMPARE(need.size(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(event_requests(servers.a).size(), 1, testsupport::event_deadline_ms);
        QCOMPARE(event_requests(servers.a).first().value("UpperID"), QStringLiteral("25"));
        QTRY_COMPARE_WITH_TIMEOUT(journal.events_model()->rowCount(), 76, testsupport::event_deadline_ms);
        QVERIFY(journal.is_loading());
        QVERIFY(!journal.table()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!journal.is_loading(), testsupport::event_deadline_ms);
        QVERIFY(journal.table()->isEnabled());
        QCOMPARE(event_requests(servers.b).size(), 1);
        QCOMPARE(event_requests(servers.b).first().value("UpperID"), no_upper_bound);

        bar->setValue(0);
        QCOMPARE(need.size(), 2);
    }

    // A page asked for while the table has the focus: the journal holds the focus
    // during the pass (no control gets it, no calendar opens) and the table has it
    // back once the pass ends.
    void focus_stays_through_a_pass()
    {
        VEvents journal(nullptr, clock.get());
        QVERIFY(show(journal));
        QApplication::setActiveWindow(&journal);
        QVERIFY(QTest::qWaitForWindowActive(&journal));
        QTRY_COMPARE_WITH_TIMEOUT(journal.events_model()->rowCount(), VEvents::page_size,
                                  testsupport::event_deadline_ms);
        QTRY_COMPARE_WITH_TIMEOUT(event_requests(servers.b).size(), 1, testsupport::event_deadline_ms);
        journal.table()->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY_WITH_TIMEOUT(journal.table()->hasFocus(), testsupport::event_deadline_ms);
        QVERIFY(servers.a.add_rule(testsupport::rule("/api/getEvents").delay(3000).count(1)));
        const QList<VDateEdit*> dates = journal.findChildren<VDateEdit*>();
        QCOMPARE(dates.size(), 2);

        QVERIFY(scroll_to_end(journal));
        QVERIFY(journal.is_loading());
        QCoreApplication::processEvents();
        for (VDateEdit* date : dates)
            QVERIFY2(date->popup()->isHidden(), qPrintable(date->objectName()));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(&journal));
        QTRY_VERIFY_WITH_TIMEOUT(!journal.is_loading(), testsupport::event_deadline_ms);
        QVERIFY(journal.table()->hasFocus());
        for (VDateEdit* date : dates)
            QVERIFY(date->popup()->isHidden());
    }

    // Nothing applied with cameras: the end of the live rows asks nobody and leaves
    // the controls usable.
    void nothing_to_page()
    {
        VEvents journal(nullptr, clock.get());
        QVERIFY(show(journal));
        journal.apply_filter(db::events::event_filter());
        QVERIFY(set_camera(journal, common::camera::ident(QString(), 1), true));
        for (quint64 id = 2000; id < 2030; ++id)
            journal.sse_event(QString(), live_event(QString(), id, 1, 100, servers.now.addSecs(qint64(id))));
        QSignalSpy need(&journal, &VEvents::need_events);
        QVERIFY(scroll_to_end(journal));
        QCOMPARE(need.size(), 0);
        QVERIFY(!journal.is_loading());
        QVERIFY(journal.table()->isEnabled());
    }

    // A pass past 5 s: "Ошибка" naming the hosts still awaited, the controls back;
    // the late reply still adds its rows.
    void slow_server_times_out()
    {
        recorded_boxes boxes;
        VEvents journal(nullptr, clock.get());
        QVERIFY(show(journal));
        QTRY_COMPARE_WITH_TIMEOUT(journal.events_model()->rowCount(), VEvents::page_size,
                                  testsupport::event_deadline_ms);
        QTRY_COMPARE_WITH_TIMEOUT(event_requests(servers.b).size(), 1, testsupport::event_deadline_ms);
        QVERIFY(servers.a.add_rule(testsupport::rule("/api/getEvents").delay(5000).count(1)));
        QSignalSpy replies(db::events::manager::instance(), &db::events::manager::eventsReadyFilter);
        QVERIFY(scroll_to_end(journal));
        QTRY_COMPARE_WITH_TIMEOUT(replies.size(), 1, testsupport::event_deadline_ms); // b's, at once
        clock->advance(VEvents::page_timeout_ms + 200);
        QCOMPARE(boxes.seen, QStringList{"Ошибка | Истекло время ожидания сервера " + host_of(servers.a)});
        QVERIFY(!journal.is_loading());
        QVERIFY(journal.table()->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(journal.events_model()->rowCount(), 75, testsupport::event_deadline_ms);

        // Only the slow one is named, though it is not the first of the pass.
        QVERIFY(servers.b.add_rule(testsupport::rule("/api/getEvents").delay(5000).count(1)));
        replies.clear();
        QScrollBar* bar = journal.table()->verticalScrollBar();
        bar->setValue(0);
        QVERIFY(scroll_to_end(journal));
        QTRY_COMPARE_WITH_TIMEOUT(replies.size(), 1, testsupport::event_deadline_ms);
        clock->advance(VEvents::page_timeout_ms + 200);
        QCOMPARE(boxes.seen.last(), "Ошибка | Истекло время ожидания сервера " + host_of(servers.b));
    }

    // A failed request is a warning naming its server in the journal, not an empty
    // journal: on the first page, and on a later page, whose rows already shown stay.
    void failed_requests_are_shown()
    {
        recorded_boxes boxes;
        QVERIFY(servers.a.add_rule(testsupport::rule("/api/getEvents").error_code(5).count(1)));
        VEvents journal(nullptr, clock.get());
        QVERIFY(show(journal));
        const QString failure = "Ошибка | Не удалось получить события сервера " + host_of(servers.a);
        QTRY_COMPARE_WITH_TIMEOUT(boxes.seen, QStringList{failure}, testsupport::event_deadline_ms);
        QCOMPARE(journal.events_model()->rowCount(), 0);

        journal.findChild<QPushButton*>(QStringLiteral("apply_btn"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(journal.events_model()->rowCount(), VEvents::page_size,
                                  testsupport::event_deadline_ms);
        QTRY_COMPARE_WITH_TIMEOUT(event_requests(servers.b).size(), 2, testsupport::event_deadline_ms);
        QVERIFY(servers.a.add_rule(testsupport::rule("/api/getEvents").status(500).count(1)));
        QVERIFY(scroll_to_end(journal));
        QVERIFY(journal.is_loading());
        QTRY_COMPARE_WITH_TIMEOUT(boxes.seen, (QStringList{failure, failure}), testsupport::event_deadline_ms);
        QTRY_VERIFY_WITH_TIMEOUT(!journal.is_loading(), testsupport::event_deadline_ms);
        QVERIFY(journal.table()->isEnabled());
        QCOMPARE(journal.events_model()->rowCount(), VEvents::page_size);
    }

    // Rows of a camera the journal does not know name their own server's host.
    void unknown_camera_of_the_second_server()
    {
        VEvents journal(nullptr, clock.get());
        journal.onEventsReadyFilter(journal.current_filter(), ident_b,
                                    {journaltest::event_object(5, 42, 100, servers.now.toSecsSinceEpoch())});
        const models::events::record row = journal.events_model()->record_of({ident_b, 5});
        QCOMPARE(row.ident.id, quint64(5));
        QCOMPARE(row.server_name, host_of(servers.b));
        QCOMPARE(row.camera_name, QString());
    }
};

VELUNAR_TEST(events_journal_paging_test)

#include "test_events_journal.moc"
