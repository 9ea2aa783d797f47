// The main window's event-service notices and navigation badges: lost and restored
// event streams in the system messages, the journal's unread events on the journal
// element and the events root, the SIP state on the access-control root; signed in
// to test servers whose event streams the tests drive.
#include "../events/journal_fixture.h"
#include "mainwindow_fixture.h"

#include "core/logs/journal.h"
#include "core/logs/log_file_options.h"
#include "core/logs/record.h"
#include "core/utils/manual_clock.h"
#include "core/utils/widgets.h"
#include "db/events/manager.h"
#include "db/events/sse_connection.h"
#include "db/server.h"
#include "db/servers.h"
#include "events/VEvents.h"
#include "events/VMessages.h"
#include "intercom/sip_client.h"
#include "mainwindow/MainWindow.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtCore/QDir>
#include <QtCore/QJsonDocument>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QTableView>

#include <memory>

#include <sys/resource.h>

namespace {

using node_tag = sidenav_model::node_tag;
using tag = sidenav_model::tag_compound;

const tag events_root(node_tag::events, 0);
const tag journal_element(node_tag::journal, 0);
const tag pacs_root(node_tag::pacs, 0);

QString loss(const QString& name)
{
    return QStringLiteral("Предупреждение: Соединение со службой обработки событий %1 прервано. "
                          "Функционал приложения ограничен.")
        .arg(name);
}

// The recovery, then the line that sends the user to the journal for what was missed.
QStringList recovery(const QString& name)
{
    return {QStringLiteral("Уведомление: Восстановлено подключение со службой обработки событий %1.").arg(name),
            QStringLiteral("Уведомление: События службы %1, пришедшие за время разрыва, в журнал не поступили: "
                           "нажмите «Применить фильтр» в журнале событий, чтобы получить их с сервера.")
                .arg(name)};
}

// The messages' list without the times: "kind: text", oldest first.
QStringList messages_of(MainWindow& window)
{
    QStringList out;
    QListWidget* list = window.messagesDialog()->history();
    for (int row = 0; row < list->count(); ++row)
        out << list->item(row)->text().section(QStringLiteral("] "), 1);
    return out;
}

sidenav_model::record_notifications_info badges_of(MainWindow& window, const tag& element)
{
    return window.model()->index_of(element).data(sidenav_model::notifications_role)
        .value<sidenav_model::record_notifications_info>();
}

// The journal element's counter; -1 without badges.
int counter_of(MainWindow& window)
{
    const auto badges = badges_of(window, journal_element);
    if (badges.isEmpty())
        return -1;
    auto* counter = dynamic_cast<sidenav_model::record_counter*>(badges.first().get());
    return counter ? counter->count : -2;
}

QImage image_of(const QIcon& icon)
{
    return icon.pixmap(sidenav_model::icon_side, sidenav_model::icon_side).toImage();
}

// The icon resource and colour the SIP badge shows in states 0 to 2.
QPair<QString, QString> sip_look(uint state)
{
    switch (state) {
    case 0:
        return {":svg/sip_connected", "#00BB77"};
    case 1:
        return {":svg/sip_disabled", "#A5A5A6"};
    default:
        return {":svg/sip_disconnected", "#EA3323"};
    }
}

void verify_sip_badge(MainWindow& window, uint state)
{
    const auto badges = badges_of(window, pacs_root);
    QCOMPARE(badges.size(), 1);
    auto* badge = dynamic_cast<sidenav_model::record_icon*>(badges.first().get());
    QVERIFY(badge);
    const auto look = sip_look(state);
    QVERIFY2(QFile::exists(look.first), qPrintable(look.first));
    QCOMPARE(badge->color(), QColor(look.second));
    const QImage expected =
        image_of(utils::tint_icon(QIcon(look.first), QColor(look.second),
                                  QSize(sidenav_model::icon_side, sidenav_model::icon_side)));
    QVERIFY(!expected.isNull());
    QCOMPARE(image_of(badge->icon()), expected);
}

QByteArray sse_data(const QJsonObject& event)
{
    return "data: " + QJsonDocument(event).toJson(QJsonDocument::Compact) + "\n\n";
}

// The server's stream asked for and answered: its connection is idle again.
bool stream_refused(testsupport::test_server& server, const QString& ident)
{
    bool asked = false;
    for (const auto& request : server.requests())
        asked = asked || request.path.startsWith(QLatin1String("/events/"));
    const auto connection = db::events::manager::instance()->connection_of(ident);
    return asked && connection && connection->state() == db::events::sse_connection::connection_state::disconnected;
}

} // namespace

class main_window_badges_test : public QObject
{
    Q_OBJECT

    journaltest::servers servers;
    // The shared test data: "admin" carries a SIP server, "op" none; no event streams.
    testsupport::test_server sip_server;
    utils::manual_clock clock;

    std::unique_ptr<MainWindow> make_window()
    {
        MainWindow::environment env;
        env.clock = &clock;
        return std::make_unique<MainWindow>(env);
    }

    // Signs in to journal server a (and b as "Beta"): "op" has an event stream, "admin" none.
    bool add_journal_servers(bool streams, bool with_b, QString& b_ident)
    {
        const QString user = streams ? QStringLiteral("op") : QStringLiteral("admin");
        const QString password = streams ? QStringLiteral("p") : QStringLiteral("a");
        QString error;
        auto* registry = db::servers::instance();
        if (!registry->add(QString(), servers.a.address(), user, password, error, {}, {}, 5000)) {
            qWarning() << error;
            return false;
        }
        if (with_b) {
            if (!registry->add(QStringLiteral("Beta"), servers.b.address(), user, password, error, {}, {}, 5000)) {
                qWarning() << error;
                return false;
            }
            for (db::server* server : registry->list())
                if (!server->ident().isEmpty())
                    b_ident = server->ident();
        }
        db::events::manager::instance()->reload_event_subjects();
        return journaltest::settle();
    }

    bool add_sip_server(bool with_sip)
    {
        QString error;
        const bool added = db::servers::instance()->add(
            QString(), sip_server.address(), with_sip ? QStringLiteral("admin") : QStringLiteral("op"),
            with_sip ? QStringLiteral("admin-pass") : QStringLiteral("p&ss w+rd%"), error, {}, {}, 5000);
        if (!added)
            qWarning() << error;
        return added;
    }

    // The canned server's SIP server has no listener: the registration that the sign-in
    // started fails at once (the system refuses the datagrams) and would set the state
    // under the test. It is dropped, so that only the states the test sets reach the
    // badge.
    static void drop_registration(db::sip::client* sip)
    {
        if (sip->sip_engine() && sip->sip_engine()->has_account())
            sip->stop();
    }

    QString main_name() const { return db::servers::instance()->find(QString())->display_name(); }

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        // The event manager follows the registry from its making on: made first, it
        // opens the streams of the servers signed in later.
        db::events::manager::instance();
        QString error;
        QVERIFY2(servers.start(error), qPrintable(error));
        QVERIFY2(sip_server.start(), qPrintable(sip_server.error_text()));
    }

    void cleanup()
    {
        QVERIFY(journaltest::settle());
        mainwindowtest::clear_registry();
        QVERIFY(servers.a.events_mode(true));
        QVERIFY(servers.b.events_mode(true));
        db::sip::client::instance()->set_state(db::sip::client::disabled);
    }

    // Notices of the event manager, "+" connected, "-" lost, for the main server "a",
    // "Beta" ("b") or an ident the registry does not know ("x"): each loss and the
    // recovery after it once, in the exact texts; nothing for an unknown server.
    void sse_notices_data()
    {
        QTest::addColumn<QStringList>("notices");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("loss, loss, connect, connect") << QStringList{"a-", "a-", "a+", "a+"}
                                                      << QStringList{"loss a", "recovery a"};
        QTest::newRow("connect alone") << QStringList{"a+"} << QStringList{};
        QTest::newRow("two servers lost") << QStringList{"a-", "b-"} << QStringList{"loss a", "loss b"};
        QTest::newRow("lost again after the recovery")
            << QStringList{"a-", "a+", "a-"} << QStringList{"loss a", "recovery a", "loss a"};
        QTest::newRow("unknown server") << QStringList{"x-", "x+", "x-"} << QStringList{};
    }

    void sse_notices()
    {
        QFETCH(QStringList, notices);
        QFETCH(QStringList, expected);
        QString b_ident;
        QVERIFY(add_journal_servers(false, true, b_ident));
        auto window = make_window();
        const QMap<QString, QString> idents{{"a", QString()}, {"b", b_ident}, {"x", "{no-such-server}"}};
        const QMap<QString, QString> names{{"a", main_name()}, {"b", "Beta"}};
        db::events::manager* manager = db::events::manager::instance();
        const qint64 mark = testsupport::journal_mark();
        for (const QString& notice : notices)
            emit manager->sse_connection(idents.value(notice.left(1)), notice.endsWith('+'));
        QStringList texts;
        for (const QString& line : expected) {
            const QString name = names.value(line.section(' ', 1));
            if (line.startsWith(QLatin1String("loss")))
                texts << loss(name);
            else
                texts << recovery(name);
        }
        QCOMPARE(messages_of(*window), texts);
        if (notices.first().startsWith('x'))
            QVERIFY(!mainwindowtest::journal_texts(mark, logs::message_level::debug)
                         .filter(QStringLiteral("{no-such-server}")).isEmpty());
    }

    // A log folder that cannot take the log file: one warning in the system messages,
    // also when the journal fails again there after a new Save.
    void log_folder_failure_told_once()
    {
        auto window = make_window();
        testsupport::temp_dir folder;
        QVERIFY(folder.write(QStringLiteral("blocker"), "a file, not a folder"));
        const QString bad = folder.file(QStringLiteral("blocker/logs"));
        logs::journal* journal = logs::journal::instance();
        logs::log_file_options options;
        options.enable = true;
        options.directory = bad;
        for (int round = 0; round < 2; ++round) {
            journal->apply_settings(options);
            journal->info_nofunc(logs::category::core, QStringLiteral("Log folder test"), QStringLiteral("record"), 0);
        }
        journal->apply_settings(logs::log_file_options());
        const QString told = QStringLiteral("Предупреждение: Каталог журналов \"%1\" недоступен для записи: запись логов "
                                            "в файлы отключена. Выберите другой каталог на странице «Запись» настроек.")
                                 .arg(bad);
        QTRY_COMPARE_WITH_TIMEOUT(messages_of(*window), QStringList{told}, 20000);
        QCoreApplication::processEvents();
        QCOMPARE(messages_of(*window), QStringList{told});
    }

    // A log file that stops taking records (a file-size limit here; a full disk is
    // told the same) is told once in the system messages, and once when it takes
    // records again, with the number lost.
    void log_file_that_fills_told_once_each_way()
    {
        auto window = make_window();
        testsupport::temp_dir folder;
        logs::journal* journal = logs::journal::instance();
        logs::log_file_options options;
        options.enable = true;
        options.directory = folder.path();
        journal->apply_settings(options);
        const auto write = [journal](const QString& text) {
            journal->info_nofunc(logs::category::core, QStringLiteral("Log file test"), text, 0);
        };
        write(QStringLiteral("first"));
        const QFileInfoList files = QDir(folder.path()).entryInfoList(QDir::Files);
        QCOMPARE(files.size(), 1);

        rlimit saved {};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit small = saved;
        small.rlim_cur = static_cast<rlim_t>(files.first().size() + 100);
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
        for (int i = 0; i < 3; ++i)
            write(QString(300, QLatin1Char('x')));
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &saved), 0);
        write(QStringLiteral("again"));
        journal->apply_settings(logs::log_file_options());

        const QString path = QDir::toNativeSeparators(files.first().absoluteFilePath());
        QTRY_COMPARE_WITH_TIMEOUT(messages_of(*window).size(), 2, testsupport::event_deadline_ms);
        const QStringList told = messages_of(*window);
        QVERIFY2(told.at(0).startsWith(QStringLiteral("Предупреждение: Не удаётся записать файл журнала \"%1\" (")
                                           .arg(path)),
                 qPrintable(told.at(0)));
        QVERIFY2(told.at(1).endsWith(QStringLiteral("Запись файла журнала \"%1\" возобновлена; не записано записей: 3.")
                                         .arg(path)),
                 qPrintable(told.at(1)));
        QCoreApplication::processEvents();
        QCOMPARE(messages_of(*window).size(), 2);
    }

    // A stream refused from the start is one warning at the latest the check's
    // delay after the first show, whichever of the stream's own report and the check
    // comes first; its later connection is the one recovery; shows again add nothing.
    void refused_stream()
    {
        QVERIFY(servers.a.events_mode(true, 503));
        QString unused;
        QVERIFY(add_journal_servers(true, false, unused));
        auto window = make_window();
        window->show();
        clock.advance(MainWindow::sse_check_delay_ms);
        const QStringList lost{loss(main_name())};
        QTRY_COMPARE_WITH_TIMEOUT(messages_of(*window), lost, testsupport::event_deadline_ms);
        QTRY_VERIFY_WITH_TIMEOUT(stream_refused(servers.a, QString()), testsupport::event_deadline_ms);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(messages_of(*window), lost);

        window->hide();
        window->show();
        clock.advance(MainWindow::sse_check_delay_ms);
        QCOMPARE(messages_of(*window), lost);

        QVERIFY(servers.a.events_mode(true));
        db::events::manager::instance()->retry_sse_connections();
        QTRY_VERIFY_WITH_TIMEOUT(db::events::manager::instance()->is_sse_connected(QString()),
                                 testsupport::event_deadline_ms);
        const QStringList both = QStringList{loss(main_name())} + recovery(main_name());
        QCOMPARE(messages_of(*window), both);

        window->hide();
        window->show();
        clock.advance(MainWindow::sse_check_delay_ms);
        QCOMPARE(messages_of(*window), both);
    }

    // Signed in while the answer of the stream is held back by the server: "first
    // attempt" finds the first connection attempt still under way at the check after
    // the first show and says nothing, also once the stream connects; "retry" finds
    // a retry under way after a refusal that came before the window, and warns once,
    // with the recovery when it connects.
    void stream_under_way_at_first_show_data()
    {
        QTest::addColumn<bool>("refused_first");
        QTest::addColumn<QStringList>("at_check");
        QTest::newRow("first attempt") << false << QStringList{};
        QTest::newRow("retry") << true << QStringList{"loss"};
    }

    void stream_under_way_at_first_show()
    {
        QFETCH(bool, refused_first);
        QFETCH(QStringList, at_check);
        db::events::manager* manager = db::events::manager::instance();
        QString unused;
        if (refused_first) {
            QVERIFY(servers.a.events_mode(true, 503));
            QVERIFY(add_journal_servers(true, false, unused));
            QTRY_VERIFY_WITH_TIMEOUT(stream_refused(servers.a, QString()), testsupport::event_deadline_ms);
            QVERIFY(servers.a.events_mode(true, 200, true));
            QVERIFY(servers.a.clear_requests());
            manager->retry_sse_connections();
        } else {
            QVERIFY(servers.a.clear_requests());
            QVERIFY(servers.a.events_mode(true, 200, true));
            QVERIFY(add_journal_servers(true, false, unused));
        }
        // The request has reached the server, which holds its answer.
        const auto stream_asked = [this] {
            for (const auto& request : servers.a.requests())
                if (request.path.startsWith(QLatin1String("/events/")))
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(stream_asked(), testsupport::event_deadline_ms);
        const auto connection = manager->connection_of(QString());
        QVERIFY(connection);
        QCOMPARE(connection->state(), db::events::sse_connection::connection_state::connecting);
        auto window = make_window();
        window->show();
        clock.advance(MainWindow::sse_check_delay_ms);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(connection->state(), db::events::sse_connection::connection_state::connecting);
        QStringList expected;
        if (!at_check.isEmpty())
            expected << loss(main_name());
        QCOMPARE(messages_of(*window), expected);

        QVERIFY(servers.a.events_mode(true));
        QTRY_VERIFY_WITH_TIMEOUT(manager->is_sse_connected(QString()), testsupport::event_deadline_ms);
        QCoreApplication::sendPostedEvents();
        if (!at_check.isEmpty())
            expected << recovery(main_name());
        QCOMPARE(messages_of(*window), expected);
    }

    // Mended: a server removed from the account while its stream is down is
    // forgotten; neither the reports of a stream of its that goes on (refused,
    // connected, lost) nor the check after a show name it, and the window goes on.
    void removed_server_not_announced()
    {
        QString b_ident;
        QVERIFY(add_journal_servers(true, true, b_ident));
        db::events::manager* manager = db::events::manager::instance();
        QTRY_VERIFY_WITH_TIMEOUT(manager->is_sse_connected(QString()) && manager->is_sse_connected(b_ident),
                                 testsupport::event_deadline_ms);
        auto window = make_window();
        const auto show_again = [&window, this] {
            window->hide();
            window->show();
            clock.advance(MainWindow::sse_check_delay_ms);
        };
        window->show();
        clock.advance(MainWindow::sse_check_delay_ms);
        QCOMPARE(messages_of(*window), QStringList{});

        QVERIFY(servers.b.events_mode(true, 503));
        QCOMPARE(servers.b.events_close(), 1);
        const QStringList lost{loss("Beta")};
        QTRY_COMPARE_WITH_TIMEOUT(messages_of(*window), lost, testsupport::event_deadline_ms);

        db::server* beta = db::servers::instance()->find(b_ident);
        QVERIFY(beta);
        servers.remove_b();
        QVERIFY(!db::servers::instance()->find(b_ident));
        QVERIFY(!manager->sse_servers().contains(b_ident));
        show_again();
        QCOMPARE(messages_of(*window), lost);

        // A stream of the removed server that goes on: refused at first...
        QVERIFY(servers.b.clear_requests());
        manager->add_sse_server(beta);
        QTRY_VERIFY_WITH_TIMEOUT(stream_refused(servers.b, b_ident), testsupport::event_deadline_ms);
        QCoreApplication::sendPostedEvents();
        show_again();
        QCOMPARE(messages_of(*window), lost);
        // ...then connected (the manager retries only servers of the registry: a new
        // stream)...
        QVERIFY(servers.b.events_mode(true));
        manager->remove_sse_server(b_ident);
        manager->add_sse_server(beta);
        QTRY_VERIFY_WITH_TIMEOUT(manager->is_sse_connected(b_ident), testsupport::event_deadline_ms);
        QCOMPARE(messages_of(*window), lost);
        // ...and lost again.
        QVERIFY(servers.b.events_mode(true, 503));
        QVERIFY(servers.b.events_close() > 0);
        QTRY_VERIFY_WITH_TIMEOUT(!manager->is_sse_connected(b_ident), testsupport::event_deadline_ms);
        QCoreApplication::sendPostedEvents();
        show_again();
        QVERIFY(window->isVisible());
        QCOMPARE(messages_of(*window), lost);
        manager->remove_sse_server(b_ident);
    }

    // The journal's reports of its queue, a number each, or "edit" (a views setup
    // begins) and "discard" (its tree is put back): the counter of the journal element
    // after each step ("-": no badge), the bell of the events root beside it; changes:
    // the model's dataChanged signals over the row (-1: not counted).
    void unread_badges_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("counters");
        QTest::addColumn<int>("changes");
        QTest::newRow("1, 2, 3") << QStringList{"1", "2", "3"} << QStringList{"1", "2", "3"} << -1;
        QTest::newRow("1, 2, 3, then 0") << QStringList{"1", "2", "3", "0"} << QStringList{"1", "2", "3", "-"} << -1;
        QTest::newRow("0 without badges") << QStringList{"0"} << QStringList{"-"} << 0;
        QTest::newRow("a discarded setup, then 2")
            << QStringList{"edit", "1", "discard", "2"} << QStringList{"-", "1", "-", "2"} << -1;
    }

    void unread_badges()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, counters);
        QFETCH(int, changes);
        QString unused;
        QVERIFY(add_journal_servers(false, false, unused));
        auto window = make_window();
        QSignalSpy changed(window->model(), &QAbstractItemModel::dataChanged);
        for (int i = 0; i < steps.size(); ++i) {
            const QString& step = steps.at(i);
            if (step == QLatin1String("edit"))
                window->model()->begin_edit();
            else if (step == QLatin1String("discard"))
                window->model()->restore_snapshot();
            else
                emit window->journal()->unread_event(size_t(step.toUInt()));
            const bool shown = counters.at(i) != QLatin1String("-");
            QCOMPARE(counter_of(*window), shown ? counters.at(i).toInt() : -1);
            const auto bells = badges_of(*window, events_root);
            QCOMPARE(bells.size(), shown ? 1 : 0);
            if (shown) {
                QCOMPARE(badges_of(*window, journal_element).size(), 1);
                auto* bell = dynamic_cast<sidenav_model::record_icon*>(bells.first().get());
                QVERIFY(bell);
                QCOMPARE(bell->color(), QColor("#ffa500"));
                QVERIFY(QFile::exists(":svg/notifications.svg"));
                QVERIFY(!bell->icon().isNull());
            }
        }
        if (changes >= 0)
            QCOMPARE(changed.size(), changes);
    }

    // Two known events of the main server's stream for two cameras while the
    // journal's page is hidden: the counter 2 and the bell; the same event again
    // changes nothing; the journal taking its queue over removes both.
    void unread_events_end_to_end()
    {
        QString unused;
        QVERIFY(add_journal_servers(true, false, unused));
        db::events::manager* manager = db::events::manager::instance();
        QTRY_VERIFY_WITH_TIMEOUT(manager->is_sse_connected(QString()), testsupport::event_deadline_ms);
        auto window = make_window();
        window->show();
        QVERIFY(!window->journal()->isVisible());
        const qint64 now = servers.now.toSecsSinceEpoch();
        QVERIFY(servers.a.events_push(sse_data(journaltest::event_object(5001, 1, 100, now))) > 0);
        QVERIFY(servers.a.events_push(sse_data(journaltest::event_object(5002, 2, 100, now))) > 0);
        QTRY_COMPARE_WITH_TIMEOUT(counter_of(*window), 2, testsupport::event_deadline_ms);
        QCOMPARE(badges_of(*window, events_root).size(), 1);

        // The stream sends 5001 again (seen before: it goes no further), then an event
        // of a subject the journal does not know.
        QSignalSpy delivered(manager, &db::events::manager::sse_event);
        QSignalSpy changed(window->model(), &QAbstractItemModel::dataChanged);
        QVERIFY(servers.a.events_push(sse_data(journaltest::event_object(5001, 1, 100, now))
                                      + sse_data(journaltest::event_object(5003, 1, 999, now)))
                > 0);
        QTRY_COMPARE_WITH_TIMEOUT(delivered.size(), 1, testsupport::event_deadline_ms);
        QCOMPARE(delivered.first().at(1).value<db::events::event_ptr>()->id, quint64(5003));
        QCoreApplication::sendPostedEvents();
        QCOMPARE(window->journal()->unread_count(), 2);
        QCOMPARE(changed.size(), 0);
        QCOMPARE(counter_of(*window), 2);

        window->show_journal_for_cameras({}, MainWindow::back_none);
        QCOMPARE(counter_of(*window), -1);
        QCOMPARE(badges_of(*window, events_root).size(), 0);
    }

    // The event-stream inspector hears the manager: signing in gives a connected
    // connection row, a pushed known event a stream row.
    void events_inspector_end_to_end()
    {
        auto window = make_window();
        QWidget* inspector = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QLatin1String("VEventsDebug"))
                inspector = w;
        }
        QVERIFY(inspector);
        inspector->findChild<QCheckBox*>(QStringLiteral("enable"))->setChecked(true);
        const QAbstractItemModel* rows = inspector->findChild<QTableView*>(QStringLiteral("table"))->model();

        QString unused;
        QVERIFY(add_journal_servers(true, false, unused));
        QTRY_VERIFY_WITH_TIMEOUT(db::events::manager::instance()->is_sse_connected(QString()),
                                 testsupport::event_deadline_ms);
        QTRY_COMPARE_WITH_TIMEOUT(rows->rowCount(), 1, testsupport::event_deadline_ms);
        QCOMPARE(rows->index(0, 0).data().toString(), QStringLiteral("Con"));
        QVERIFY(rows->index(0, 3).data().toString().contains(QStringLiteral(">Connected<")));

        const qint64 now = servers.now.toSecsSinceEpoch();
        QVERIFY(servers.a.events_push(sse_data(journaltest::event_object(5101, 1, 100, now))) > 0);
        QTRY_COMPARE_WITH_TIMEOUT(rows->rowCount(), 2, testsupport::event_deadline_ms);
        QCOMPARE(rows->index(1, 0).data().toString(), QStringLiteral("SSE"));
    }

    // The SIP badge of "СКУД": made in the state the client has at construction,
    // then following its changes by the table; state 3 (the SIP process restarts)
    // shows as disconnected, an unknown state leaves it as it was.
    void sip_badge_data()
    {
        QTest::addColumn<uint>("from");
        QTest::addColumn<uint>("to");
        QTest::addColumn<uint>("shown");
        QTest::newRow("0") << 1u << 0u << 0u;
        QTest::newRow("1") << 0u << 1u << 1u;
        QTest::newRow("2") << 1u << 2u << 2u;
        QTest::newRow("3 restarting") << 0u << 3u << 2u;
        QTest::newRow("4 leaves it unchanged") << 2u << 4u << 2u;
    }

    void sip_badge()
    {
        QFETCH(uint, from);
        QFETCH(uint, to);
        QFETCH(uint, shown);
        QVERIFY(add_sip_server(true));
        db::sip::client* sip = db::sip::client::instance();
        drop_registration(sip);
        sip->set_state(from);
        auto window = make_window();
        QVERIFY(window->model()->contains(pacs_root));
        QCOMPARE(window->model()->index_of(pacs_root).data().toString(), QStringLiteral("СКУД"));
        verify_sip_badge(*window, from);
        QCOMPARE(sip->main_window(), static_cast<QWidget*>(window.get()));
        sip->set_state(to);
        verify_sip_badge(*window, shown);
    }

    // The destructor unregisters SIP only when the main server has a SIP server and
    // the client is connected; without a SIP server there is no "СКУД" root and no
    // badge that follows the state.
    void sip_on_close_data()
    {
        QTest::addColumn<bool>("with_sip");
        QTest::addColumn<uint>("state");
        QTest::addColumn<int>("stops");
        QTest::newRow("SIP server, connected") << true << 0u << 1;
        QTest::newRow("SIP server, disabled") << true << 1u << 0;
        QTest::newRow("SIP server, disconnected") << true << 2u << 0;
        QTest::newRow("no SIP server, connected") << false << 0u << 0;
    }

    void sip_on_close()
    {
        QFETCH(bool, with_sip);
        QFETCH(uint, state);
        QFETCH(int, stops);
        QVERIFY(add_sip_server(with_sip));
        db::sip::client* sip = db::sip::client::instance();
        drop_registration(sip);
        auto window = make_window();
        QCOMPARE(window->model()->contains(pacs_root), with_sip);
        QCOMPARE(sip->main_window(), with_sip ? static_cast<QWidget*>(window.get()) : nullptr);
        sip->set_state(state);
        QCOMPARE(window->model()->contains(pacs_root), with_sip);
        const int before = sip->stop_count();
        window.reset();
        QCOMPARE(sip->stop_count() - before, stops);
        QCOMPARE(sip->main_window(), nullptr);
    }
};

VELUNAR_TEST(main_window_badges_test)
#include "test_main_window_badges.moc"
