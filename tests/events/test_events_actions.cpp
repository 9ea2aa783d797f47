// What the user does with the journal's rows against a test server: plays an event
// in the journal's grid, opens an event from outside, the bookmark menu and its
// actions, the CSV export; and the floating journal.
#include "journal_fixture.h"

#include "../app/startup/modal_answers.h"
#include "api/client.h"
#include "archive/VArchiveBookmarkDialog.h"
#include "core/utils/manual_clock.h"
#include "db/events/manager.h"
#include "db/server.h"
#include "db/servers.h"
#include "downloads/manager.h"
#include "events/VEvents.h"
#include "events/VEventsView.h"
#include "events/VFloatingEvents.h"
#include "events/VPopupElement.h"
#include "events/VPopupPanel.h"
#include "events/events_csv.h"
#include "events/events_proxy.h"
#include "grid/VGrid.h"
#include "grid/VGridView.h"
#include "settings/manager.h"
#include "settings/structures/event_notification.h"
#include "settings/user_settings.h"
#include "settings/structures/floating_window.h"
#include "support/test_support.h"
#include "widgets/dialog_runners.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QUrl>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtTest/QtTest>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>

#include <memory>

namespace {

using journaltest::event_object;
using startup_test::modal_answers;

bool show(QWidget& widget)
{
    widget.resize(1106, 598);
    widget.show();
    return QTest::qWaitForWindowExposed(&widget);
}

// The journal's boxes, menu and save dialog, answered and recorded.
struct answered_runners {
    QStringList boxes;         // "title | text"
    QStringList menu_texts;    // of the last menu run
    int menus = 0;
    QString choose;            // the menu entry to choose
    QString save_path;         // the save dialog's answer
    widgets::dialog_runners previous;

    answered_runners()
    {
        widgets::dialog_runners runners;
        runners.message = [this](QWidget*, QMessageBox::Icon, const QString& title, const QString& text,
                                 QMessageBox::StandardButtons, QMessageBox::StandardButton) {
            boxes << title + QStringLiteral(" | ") + text;
            return QMessageBox::Ok;
        };
        runners.menu = [this](QMenu* menu, const QPoint&) -> QAction* {
            ++menus;
            menu_texts.clear();
            QAction* chosen = nullptr;
            for (QAction* action : menu->actions()) {
                menu_texts << action->text();
                if (action->text() == choose)
                    chosen = action;
            }
            return chosen;
        };
        runners.save_path = [this](QWidget*, const QString& caption, const QString&, const QString& filter) {
            boxes << QStringLiteral("save | ") + caption + QStringLiteral(" | ") + filter;
            return save_path;
        };
        previous = widgets::dialog_runners::install(runners);
    }
    ~answered_runners() { widgets::dialog_runners::install(previous); }
};


QByteArray read_all(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The file as an RFC 4180 reader with ";" for the separator reads it: rows of cells,
// a quoted cell's doubled quote one quote; a quote that ends a cell must be followed by
// the separator or the line end, else the file is not well formed (error set).
QList<QStringList> read_csv(const QByteArray& bytes, QString& error)
{
    const QString text = QString::fromUtf8(bytes);
    QList<QStringList> rows;
    QStringList row;
    int i = 0;
    const int n = text.size();
    while (i < n) {
        QString cell;
        if (text.at(i) == QLatin1Char('"')) {
            ++i;
            for (;;) {
                if (i >= n) {
                    error = QStringLiteral("unterminated quoted cell");
                    return rows;
                }
                if (text.at(i) == QLatin1Char('"')) {
                    if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                        cell += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                cell += text.at(i++);
            }
        } else {
            while (i < n && text.at(i) != QLatin1Char(';') && text.at(i) != QLatin1Char('\r'))
                cell += text.at(i++);
        }
        row << cell;
        if (i >= n) {
            error = QStringLiteral("last line without CR LF");
            rows << row;
            return rows;
        }
        if (text.at(i) == QLatin1Char(';')) {
            ++i;
            continue;
        }
        if (text.midRef(i, 2) == QLatin1String("\r\n")) {
            i += 2;
            rows << row;
            row.clear();
            continue;
        }
        error = QStringLiteral("text after a closing quote at %1").arg(i);
        return rows;
    }
    return rows;
}

} // namespace

class events_actions_test : public QObject
{
    Q_OBJECT

    journaltest::servers servers;
    std::unique_ptr<utils::manual_clock> clock;

    // A journal holding the reply rows of the main server, not shown.
    std::unique_ptr<VEvents> journal_with(const QJsonArray& rows)
    {
        auto journal = std::make_unique<VEvents>(nullptr, clock.get());
        journal->onEventsReadyFilter(journal->current_filter(), QString(), rows);
        return journal;
    }

    quint64 add_bookmark(const QString& comment)
    {
        const QString session = servers.a.login(QStringLiteral("op"), QStringLiteral("p"));
        const QByteArray body = "SessionID=" + session.toUtf8() + "&CameraID=1&TS="
            + QByteArray::number(servers.now.toSecsSinceEpoch() - 600) + "&Comment=" + QUrl::toPercentEncoding(comment);
        return quint64(servers.a.post(QStringLiteral("/api/AddArchiveBookmark"), body).json().value("ID").toDouble());
    }

    static QJsonObject bookmark_row(quint64 id, int author, qint64 time)
    {
        QJsonObject row = event_object(id, 1, 215, time);
        row.insert("Message2", "было");
        row.insert("UserID", author);
        return row;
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
        QVERIFY(journaltest::settle());
    }

    void cleanupTestCase()
    {
        db::events::manager::instance()->remove_sse_server(QString());
        if (db::server* main = db::servers::instance()->find(QString()))
            db::servers::instance()->remove(main->ident());
    }

    // The grid's empty cell is made at the first show, not with the journal. A click
    // on a row, and a row chosen with the keyboard, play its camera in the journal's
    // grid from 3 s before the event, titled with the camera's name.
    void rows_play_in_the_grid()
    {
        VEvents journal(nullptr, clock.get());
        QCOMPARE(journal.events_grid()->grid()->layout_of_cells()->count(), 0);
        QVERIFY(show(journal));
        QCOMPARE(journal.events_grid()->grid()->layout_of_cells()->count(), 1);
        QVERIFY(!journal.events_grid()->view().cameras(true).value(0).is_valid());
        QTRY_COMPARE_WITH_TIMEOUT(journal.events_model()->rowCount(), VEvents::page_size,
                                  testsupport::event_deadline_ms);
        VEventsView* table = journal.table();
        const QModelIndex first = journal.events_proxy()->index(0, 1);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, table->visualRect(first).center());
        const auto ident = first.data(models::events::ident_role).value<db::events::ident>();
        const models::events::record row = journal.events_model()->record_of(ident);
        QCOMPARE(ident.id, quint64(75));
        QCOMPARE(journal.events_grid()->view().cameras(true), common::camera::ident_list{common::camera::ident(QString(), 1)});
        QCOMPARE(journal.events_grid()->grid()->current_translation_time().toMSecsSinceEpoch(),
                 row.time.addSecs(-VEvents::open_lead_s).toMSecsSinceEpoch());
        QCOMPARE(journal.events_grid()->title(), QStringLiteral("Вход"));

        table->setFocus();
        QTest::keyClick(table, Qt::Key_Down);
        const QModelIndex second = journal.events_proxy()->index(1, 0);
        const auto next = journal.events_model()->record_of(second.data(models::events::ident_role).value<db::events::ident>());
        QCOMPARE(next.ident.id, quint64(74));
        QCOMPARE(journal.events_grid()->grid()->current_translation_time().toMSecsSinceEpoch(),
                 next.time.addSecs(-VEvents::open_lead_s).toMSecsSinceEpoch());
        QCOMPARE(journal.events_grid()->title(), QStringLiteral("Склад"));
    }

    // An event the manager has not cached is reported (its number with the extended
    // debug setting); a cached one the journal does not show is added highlighted,
    // selected and played.
    void events_opened_from_outside()
    {
        answered_runners answers;
        VEvents journal(nullptr, clock.get());
        journal.open_event({QString(), 42});
        settings::manager::instance()->set_extended_debug(true);
        journal.open_event({QString(), 42});
        settings::manager::instance()->set_extended_debug(false);
        QCOMPARE(answers.boxes, (QStringList{"Событие | Событие не найдено", "Событие | Событие 42 не найдено"}));

        db::events::manager* manager = db::events::manager::instance();
        manager->set_enabled(true);
        manager->add_sse_server(db::servers::instance()->find(QString()));
        QTRY_COMPARE_WITH_TIMEOUT(servers.a.events_open(), 1, testsupport::event_deadline_ms);
        const QJsonObject object = event_object(4242, 2, 100, servers.now.toSecsSinceEpoch() - 30);
        QCOMPARE(servers.a.events_push("data: " + QJsonDocument(object).toJson(QJsonDocument::Compact) + "\n\n"), 1);
        QTRY_VERIFY_WITH_TIMEOUT(manager->cached_event({QString(), 4242}), testsupport::event_deadline_ms);
        QVERIFY(journaltest::settle());
        QVERIFY(!journal.events_model()->contains({QString(), 4242}));

        journal.open_event({QString(), 4242});
        QVERIFY(journal.events_model()->record_of({QString(), 4242}).highlighted);
        const QModelIndexList selected = journal.table()->selectionModel()->selectedRows();
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected.first().data(models::events::ident_role).value<db::events::ident>().id, quint64(4242));
        QCOMPARE(journal.events_grid()->grid()->current_translation_time().toMSecsSinceEpoch(),
                 (servers.now.toSecsSinceEpoch() - 30 - VEvents::open_lead_s) * 1000);
        QCOMPARE(journal.events_grid()->title(), QStringLiteral("Склад"));
        manager->remove_sse_server(QString());
    }

    // During a flood of journal-only events the manager's cache lets an older event
    // go long before its popup closes; the popup keeps its event, so a click on it
    // still opens that event in the journal: its row selected, no "not found" box.
    void popup_opens_its_event_after_a_flood()
    {
        answered_runners answers;
        settings::manager* settings = settings::manager::instance();
        const settings::user_settings before = settings->user_settings();
        settings::user_settings user = before;
        settings::structures::event_notification popup_rule;
        popup_rule.camera = common::camera::ident(QString(), 2);
        popup_rule.subject = 101;
        popup_rule.enabled = popup_rule.popup = popup_rule.journal = true;
        settings::structures::event_notification flood_rule = popup_rule;
        flood_rule.subject = 100;
        flood_rule.popup = false;
        user.events.notifications.filter = {popup_rule, flood_rule};
        user.events.notifications.display_time = 30;
        settings->set_user_settings(settings->current_account(), user);

        VEvents journal(nullptr, clock.get());
        utils::manual_clock download_clock;
        downloads::manager popup_downloads(downloads::manager::default_size_limit, &download_clock);
        VPopupPanel panel(nullptr, clock.get(), &popup_downloads);
        panel.set_active(true);
        panel.update_screen(QGuiApplication::primaryScreen()->availableGeometry().center());
        connect(&panel, &VPopupPanel::event_clicked, &journal,
                [&journal](db::events::ident id, db::events::event_ptr event) { journal.open_event(id, event); });

        db::events::manager* manager = db::events::manager::instance();
        manager->set_enabled(true);
        const qint64 kept = manager->get_max_count();
        manager->set_max_count(300);
        manager->add_sse_server(db::servers::instance()->find(QString()));
        // A stream of an earlier test may still count as open until a push finds it gone.
        QTRY_VERIFY_WITH_TIMEOUT(servers.a.events_open() >= 1, testsupport::event_deadline_ms);
        const qint64 at = servers.now.toSecsSinceEpoch() - 20;
        QByteArray chunk = "data: " + QJsonDocument(event_object(61001, 2, 101, at)).toJson(QJsonDocument::Compact) + "\n\n";
        for (quint64 id = 61002; id <= 61400; ++id)
            chunk += "data: " + QJsonDocument(event_object(id, 1, 100, at + 1)).toJson(QJsonDocument::Compact) + "\n\n";
        QVERIFY(servers.a.events_push(chunk) >= 1);
        QTRY_VERIFY_WITH_TIMEOUT(manager->cached_event({QString(), 61400}), testsupport::event_deadline_ms);
        QVERIFY(journaltest::settle());
        QVERIFY(!manager->cached_event({QString(), 61001}));
        QTRY_COMPARE_WITH_TIMEOUT(panel.shown_events().size(), 1, testsupport::event_deadline_ms);
        VPopupElement* popup = panel.shown_events().first();
        QCOMPARE(popup->shown_event()->id, quint64(61001));

        QTest::mouseClick(popup->findChild<QLabel*>("subject"), Qt::LeftButton);
        manager->remove_sse_server(QString());
        manager->set_max_count(kept);
        settings->set_user_settings(settings->current_account(), before);
        QCOMPARE(answers.boxes, QStringList());
        const QModelIndexList selected = journal.table()->selectionModel()->selectedRows();
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected.first().data(models::events::ident_role).value<db::events::ident>().id, quint64(61001));
        QCOMPARE(journal.events_grid()->grid()->current_translation_time().toMSecsSinceEpoch(),
                 (at - VEvents::open_lead_s) * 1000);
    }

    void bookmark_menu_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<int>("subject");
        QTest::addColumn<int>("author");
        QTest::addColumn<bool>("entries");
        QTest::newRow("author") << "op" << 215 << 7 << true;
        QTest::newRow("another author") << "op" << 215 << 8 << false;
        QTest::newRow("no author") << "op" << 215 << 0 << false;
        QTest::newRow("administrator, no author") << "admin" << 215 << 0 << true;
        QTest::newRow("administrator, not a bookmark") << "admin" << 100 << 0 << false;
    }

    // The menu holds "Редактировать" and "Удалить" for bookmarks the user may change,
    // and is not shown at all otherwise.
    void bookmark_menu()
    {
        QFETCH(QString, user);
        QFETCH(int, subject);
        QFETCH(int, author);
        QFETCH(bool, entries);
        QString error;
        QVERIFY2(journaltest::servers::sign_in(QString(), user, error), qPrintable(error));
        QJsonObject row = bookmark_row(800, author, servers.now.toSecsSinceEpoch());
        row.insert("EventSubjectID", subject);
        auto journal = journal_with({row});
        answered_runners answers;
        journal->display_menu({QString(), 800}, QPoint(10, 10));
        journal->display_menu({QString(), 801}, QPoint(10, 10));
        QCOMPARE(answers.menus, entries ? 1 : 0);
        if (entries)
            QCOMPARE(answers.menu_texts, (QStringList{"Редактировать", "Удалить"}));
        QVERIFY2(journaltest::servers::sign_in(QString(), QStringLiteral("op"), error), qPrintable(error));
    }

    // "Удалить" confirmed deletes the bookmark on its server and drops its row; a
    // saved edit shows the new comment as the row's description.
    void bookmark_actions()
    {
        const quint64 gone = add_bookmark(QStringLiteral("удалить"));
        const quint64 kept = add_bookmark(QStringLiteral("было"));
        QVERIFY(gone != 0 && kept != 0);
        const qint64 t = servers.now.toSecsSinceEpoch() - 600;
        auto journal = journal_with({bookmark_row(gone, 7, t), bookmark_row(kept, 7, t)});
        answered_runners answers;
        answers.choose = QStringLiteral("Удалить");
        {
            modal_answers confirm({QStringLiteral("yes")});
            journal->display_menu({QString(), gone}, QPoint(10, 10));
            QCOMPARE(confirm.seen.size(), 1);
        }
        QVERIFY(!journal->events_model()->contains({QString(), gone}));
        QCOMPARE(answers.boxes, QStringList());

        answers.choose = QStringLiteral("Редактировать");
        {
            modal_answers edit({QStringLiteral("accept")});
            edit.set_inspector([](QWidget* window) {
                if (auto* dialog = qobject_cast<VArchiveBookmarkDialog*>(window))
                    dialog->findChild<QPlainTextEdit*>(QStringLiteral("commentary"))->setPlainText("стало");
            });
            journal->display_menu({QString(), kept}, QPoint(10, 10));
            QCOMPARE(edit.seen.size(), 1);
        }
        const QModelIndex row = journal->events_model()->index_of({QString(), kept});
        QCOMPARE(row.siblingAtColumn(4).data().toString(), QStringLiteral("стало"));
        QVERIFY(journaltest::settle());
        QCOMPARE(journal->events_model()->rowCount(), 1);
    }

    void csv_cells_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("guard");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("plain") << "Вход" << true << QByteArray("\"\xD0\x92\xD1\x85\xD0\xBE\xD0\xB4\"");
        QTest::newRow("quote inside") << "a\"b" << true << QByteArray("\"a\"\"b\"");
        QTest::newRow("quote ends a formula cell") << "a\";=1+2" << true << QByteArray("\"a\"\";=1+2\"");
        QTest::newRow("backslash before a quote") << "a\\\";=1" << true << QByteArray("\"a\\\"\";=1\"");
        QTest::newRow("formula with quotes")
            << "=HYPERLINK(\"x\")" << true << QByteArray("\"'=HYPERLINK(\"\"x\"\")\"");
        QTest::newRow("line break") << "a\nb" << true << QByteArray("\"a\nb\"");
        QTest::newRow("semicolon") << "a;b" << true << QByteArray("\"a;b\"");
        QTest::newRow("backslash") << "a\\b" << true << QByteArray("\"a\\b\"");
        QTest::newRow("empty") << "" << true << QByteArray("\"\"");
        QTest::newRow("formula") << "=1+2" << true << QByteArray("\"'=1+2\"");
        QTest::newRow("tab first") << "\tx" << true << QByteArray("\"'\tx\"");
        QTest::newRow("minus first") << "-7" << true << QByteArray("\"'-7\"");
        QTest::newRow("plus first") << "+1" << true << QByteArray("\"'+1\"");
        QTest::newRow("at") << "@x" << true << QByteArray("\"'@x\"");
        QTest::newRow("carriage return") << "\rx" << true << QByteArray("\"'\rx\"");
        QTest::newRow("inner equals") << "a=b" << true << QByteArray("\"a=b\"");
        QTest::newRow("date column") << "=1" << false << QByteArray("\"=1\"");
    }

    void csv_cells()
    {
        QFETCH(QString, text);
        QFETCH(bool, guard);
        QTEST(events_csv::cell(text, guard).toUtf8(), "bytes");
    }

    // The table as shown, newest first, six quoted cells a line, CR LF, no BOM;
    // formula-like texts of the server columns guarded.
    void export_writes_the_rows_as_shown()
    {
        testsupport::local_time_zone utc("UTC");
        const qint64 t = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC).toSecsSinceEpoch();
        QJsonObject older = event_object(10, 3, 100, t);
        older.insert("Message2", "=1+2");
        QJsonObject newer = event_object(11, 1, 101, t + 60);
        newer.insert("Message2", "\tдва \"слова\"");
        auto journal = journal_with({older, newer});
        testsupport::temp_dir dir;
        answered_runners answers;
        answers.save_path = dir.file("journal.csv");
        journal->on_export_btn_clicked();
        QCOMPARE(answers.boxes, QStringList{"save | Экспорт данных | CSV (*.csv)"});
        const QByteArray expected = QStringLiteral("\"2026.03.04, 05:07:07\";\"Вход\";\"\";\"Звонок\";\"'\tдва \"\"слова\"\"\";\"\"\r\n"
                                                   "\"2026.03.04, 05:06:07\";\"'-7\";\"\";\"Тревога\";\"'=1+2\";\"\"\r\n")
                                        .toUtf8();
        QCOMPARE(read_all(answers.save_path), expected);

        // Nothing shown: an empty file. Cancelled: nothing written.
        auto empty = journal_with({});
        answers.save_path = dir.file("empty.csv");
        empty->on_export_btn_clicked();
        QCOMPARE(read_all(answers.save_path), QByteArray());
        answers.save_path.clear();
        empty->on_export_btn_clicked();
        QCOMPARE(answers.boxes.size(), 3);
    }

    // Texts of a server that try to leave their cell: read back from the exported
    // file, every row is six cells, the texts come back whole (after the guard's "'")
    // and no cell begins with a formula lead. The event type of an unknown subject is
    // the event's text too, so both server columns carry it.
    void export_keeps_server_texts_in_their_cells_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("quote then formula") << "a\";=1+2";
        QTest::newRow("hyperlink") << "ok\";=HYPERLINK(\"http://127.0.0.1/x\";\"y\")";
        QTest::newRow("backslash quote") << "a\\\";@SUM(1)";
        QTest::newRow("quote, line break, formula") << "a\"\r\n=1;\"-2";
        QTest::newRow("lone quote") << "\"";
        QTest::newRow("formula first") << "=1+2\";+3";
    }

    void export_keeps_server_texts_in_their_cells()
    {
        QFETCH(QString, text);
        const qint64 t = servers.now.toSecsSinceEpoch();
        QJsonObject known = event_object(21, 1, 100, t);
        known.insert("Message2", text);
        QJsonObject unknown = event_object(22, 2, 999, t - 60);
        unknown.insert("Message2", text);
        auto journal = journal_with({known, unknown});
        testsupport::temp_dir dir;
        answered_runners answers;
        answers.save_path = dir.file("journal.csv");
        journal->on_export_btn_clicked();
        QString error;
        const QList<QStringList> rows = read_csv(read_all(answers.save_path), error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(rows.size(), 2);
        static const QString formula_leads = QStringLiteral("=+-@\t\r");
        for (const QStringList& row : rows) {
            QCOMPARE(row.size(), 6);
            for (const QString& cell : row)
                QVERIFY2(cell.isEmpty() || !formula_leads.contains(cell.at(0)), qPrintable(cell));
            const QString shown = formula_leads.contains(text.at(0)) ? QLatin1Char('\'') + text : text;
            QCOMPARE(row.at(4), shown);
        }
        QCOMPARE(rows.at(1).at(3), formula_leads.contains(text.at(0)) ? QLatin1Char('\'') + text : text);
    }

    // A file that cannot be written is reported, and an older file stays whole.
    void export_failures_are_reported()
    {
        auto journal = journal_with({event_object(12, 1, 100, servers.now.toSecsSinceEpoch())});
        testsupport::temp_dir dir;
        answered_runners answers;
        answers.save_path = dir.file("missing/journal.csv");
        journal->on_export_btn_clicked();
        QCOMPARE(answers.boxes.size(), 2);
        QVERIFY2(answers.boxes.last().startsWith(QStringLiteral("Экспорт данных | Не удалось сохранить файл \"")
                                                 + answers.save_path + "\": "),
                 qPrintable(answers.boxes.last()));
        QVERIFY(!QFile::exists(answers.save_path));

        QVERIFY(dir.write("old.csv", "old"));
        answers.save_path = dir.file("old.csv");
        {
            testsupport::file_size_limit limit(16);
            journal->on_export_btn_clicked();
        }
        QCOMPARE(answers.boxes.size(), 4);
        QVERIFY(answers.boxes.last().startsWith(QStringLiteral("Экспорт данных | Не удалось сохранить файл")));
        QCOMPARE(read_all(answers.save_path), QByteArray("old"));
    }
};

VELUNAR_TEST(events_actions_test)

// The journal in a floating window.
class floating_events_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::isolate_user_folders(); }

    void window_record_and_signals()
    {
        VFloatingEvents window;
        QVERIFY(window.journal());
        QCOMPARE(window.journal()->objectName(), QStringLiteral("events"));
        window.resize(1200, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.set_fullscreen(true);
        QVERIFY(!window.is_fullscreen());
        QVERIFY(!window.isFullScreen());
        const settings::structures::floating_window saved = window.save();
        QCOMPARE(saved.type, int(settings::structures::floating_window::events));
        QCOMPARE(saved.ident, QString());

        settings::structures::floating_window maximised = saved;
        maximised.geometry = settings::geometry(QRect(20, 30, 1200, 700), true, true);
        window.restore(maximised);
        QTRY_VERIFY_WITH_TIMEOUT(window.isMaximized(), testsupport::event_deadline_ms);
        QVERIFY(!window.isFullScreen());

        QSignalSpy downloads(&window, &VFloatingEvents::video_download_requested);
        const common::camera::ident camera(QString(), 3);
        emit window.journal()->events_grid()->video_download_requested(camera, QDateTime(QDate(2026, 1, 2), QTime(3, 4)),
                                                                      60);
        QCOMPARE(downloads.size(), 1);
        QCOMPARE(downloads.at(0).at(0).value<common::camera::ident>(), camera);

        int closed = 0;
        window.set_close_callback([&closed] { ++closed; });
        window.close();
        QCOMPARE(closed, 1);
    }
};

VELUNAR_TEST(floating_events_test)

#include "test_events_actions.moc"
