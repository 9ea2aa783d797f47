// The bookmark window and the add, edit and delete operations against the test
// server, their windows answered as a user would.
#include "../app/startup/modal_answers.h"

#include "api/client.h"
#include "core/logs/journal.h"
#include "core/logs/record.h"
#include "core/utils/manual_clock.h"
#include "archive/VArchiveBookmarkDialog.h"
#include "archive/VDateEdit.h"
#include "archive/VTimeEdit.h"
#include "archive/VTimelineController.h"
#include "archive/VTimelineFlow.h"
#include "archive/archive_bookmarks.h"
#include "db/events/event.h"
#include "db/events/ident.h"
#include "db/events/manager.h"
#include "db/server.h"
#include "db/servers.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtTest/QtTest>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTimeEdit>

#include <memory>

using startup_test::modal_answers;
using startup_test::modal_record;

namespace {

const QList<double> levels{1, 3, 5, 10, 20, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 14400};
const common::camera::ident camera_1(QString(), 1);
const common::camera::ident stray_camera(QStringLiteral("x"), 5);

QString box_text(const modal_record& record)
{
    return record.title + QStringLiteral(" / ") + record.text;
}

} // namespace

class archive_bookmarks_test : public QObject
{
    Q_OBJECT

private:
    testsupport::test_server server;
    db::server* main_server = nullptr;
    qint64 mark = 0;

    // The operations' journal records since the mark: "level: text" (category
    // "Core", source "UI", merged, the operation as function).
    QStringList journal(const QString& function) const
    {
        QStringList lines;
        for (const logs::record& r : testsupport::journal_records_since(mark, logs::category::core)) {
            if (r.source != QLatin1String("UI"))
                continue;
            if (r.function != function || !logs::test_flag(r.flags, logs::flag::merge))
                lines << QStringLiteral("unexpected: ") + r.function;
            lines << logs::level_name(r.level) + QStringLiteral(": ") + r.lines.join(QLatin1Char('\n'));
        }
        return lines;
    }
    QList<testsupport::logged_request> requests_to(const QString& path)
    {
        QList<testsupport::logged_request> found;
        for (const testsupport::logged_request& r : server.requests()) {
            if (r.path.compare(path, Qt::CaseInsensitive) == 0)
                found << r;
        }
        return found;
    }
    // A bookmark of camera 1 added on the server by that user; its event number.
    quint64 add_on_server(const QString& login, const QString& password, qint64 ts, const QString& comment)
    {
        const QString session = server.login(login, password);
        const QByteArray body = "SessionID=" + session.toUtf8() + "&CameraID=1&TS=" + QByteArray::number(ts)
            + "&Comment=" + QUrl::toPercentEncoding(comment);
        return quint64(server.post(QStringLiteral("/api/AddArchiveBookmark"), body).json().value("ID").toDouble());
    }
    QDateTime server_time(qint64 seconds) const
    {
        return QDateTime::fromSecsSinceEpoch(seconds, Qt::OffsetFromUTC, main_server->api()->getTimeOffset());
    }
    static qint64 hour_ago() { return QDateTime::currentSecsSinceEpoch() / 60 * 60 - 3600; }
    // Types the comment into the bookmark window.
    static void type_comment(QWidget* window, const QString& text)
    {
        if (auto* dialog = qobject_cast<VArchiveBookmarkDialog*>(window))
            dialog->findChild<QPlainTextEdit*>(QStringLiteral("commentary"))->setPlainText(text);
    }

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        QVERIFY2(server.start(), qPrintable(server.error_text()));
        QString error;
        QVERIFY2(db::servers::instance()->add(QStringLiteral("main"), server.address(), QStringLiteral("op"),
                                              QStringLiteral("p&ss w+rd%"), error, {}, {}, 5000),
                 qPrintable(error));
        main_server = db::servers::instance()->find(QString());
        db::events::manager::instance()->set_page_pause([](int) { return true; });
    }

    void init()
    {
        QVERIFY(server.clear_requests());
        mark = testsupport::journal_mark();
    }

    void window_layout()
    {
        const QDateTime at(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::OffsetFromUTC, 3 * 3600);
        VArchiveBookmarkDialog added({camera_1, at, QString()}, false);
        QCOMPARE(added.objectName(), QStringLiteral("VArchiveBookmarkDialog"));
        QCOMPARE(added.size(), QSize(480, 420));
        QCOMPARE(added.windowTitle(), QStringLiteral("Добавить закладку"));
        auto* camera = added.findChild<QLineEdit*>(QStringLiteral("camera"));
        QCOMPARE(camera->text(), QStringLiteral("Вход"));
        QVERIFY(!camera->isEnabled());
        auto* date = added.findChild<QDateEdit*>(QStringLiteral("date"));
        auto* time = added.findChild<QTimeEdit*>(QStringLiteral("time"));
        QVERIFY(qobject_cast<VDateEdit*>(date));
        QVERIFY(qobject_cast<VTimeEdit*>(time));
        QCOMPARE(time->currentSection(), QDateTimeEdit::HourSection);
        QCOMPARE(date->text(), QStringLiteral("05.03.2024"));
        QCOMPARE(time->text(), QStringLiteral("14:07:09"));
        QVERIFY(date->isEnabled() && time->isEnabled());
        QCOMPARE(added.date_time(), at);
        auto* comment = added.findChild<QPlainTextEdit*>(QStringLiteral("commentary"));
        QCOMPARE(comment->placeholderText(), QStringLiteral("Опишите, что вас заинтересовало"));
        QCOMPARE(comment->accessibleName(), QStringLiteral("Комментарий"));
        auto* buttons = added.findChild<QDialogButtonBox*>(QStringLiteral("buttons"));
        QCOMPARE(buttons->standardButtons(), QDialogButtonBox::Save | QDialogButtonBox::Cancel);

        VArchiveBookmarkDialog edited({stray_camera, at, QStringLiteral("дверь")}, true);
        QCOMPARE(edited.windowTitle(), QStringLiteral("Изменить комментарий"));
        QCOMPARE(edited.findChild<QLineEdit*>(QStringLiteral("camera"))->text(), QStringLiteral("Неизвестная камера"));
        QVERIFY(!edited.findChild<QDateEdit*>(QStringLiteral("date"))->isEnabled());
        QVERIFY(!edited.findChild<QTimeEdit*>(QStringLiteral("time"))->isEnabled());
        QCOMPARE(edited.comment(), QStringLiteral("дверь"));
        QCOMPARE(edited.findChild<QPlainTextEdit*>(QStringLiteral("commentary"))->textCursor().position(), 5);
    }

    void comment_length_data()
    {
        QTest::addColumn<int>("length");
        QTest::newRow("255") << 255;
        QTest::newRow("256") << 256;
        QTest::newRow("empty") << 0;
    }

    void comment_length()
    {
        QFETCH(int, length);
        VArchiveBookmarkDialog dialog({camera_1, server_time(hour_ago()), QString()}, false);
        auto* comment = dialog.findChild<QPlainTextEdit*>(QStringLiteral("commentary"));
        comment->setPlainText(QString(length, QChar(0x044F)));
        QCOMPARE(comment->property("invalid").toBool(), length > 255);
        modal_answers answers({QStringLiteral("ok")});
        dialog.accept();
        if (length <= 255) {
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QCOMPARE(answers.seen.size(), 0);
        } else {
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
            QCOMPARE(answers.seen.size(), 1);
            QCOMPARE(box_text(answers.seen.at(0)),
                     QStringLiteral("Ошибка / Комментарий не должен превышать 255 символов."));
            QCOMPARE(answers.seen.at(0).icon, int(QMessageBox::Warning));
        }
    }

    void time_against_the_server_now_data()
    {
        QTest::addColumn<int>("later");
        QTest::addColumn<bool>("edit");
        QTest::newRow("now") << 0 << false;
        QTest::newRow("a second later") << 1 << false;
        QTest::newRow("edit, now") << 0 << true;
        QTest::newRow("edit, a second later") << 1 << true;
    }

    // The server's now, from the injected clock, at the server's offset.
    void time_against_the_server_now()
    {
        QFETCH(int, later);
        QFETCH(bool, edit);
        utils::manual_clock clock(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
        const QDateTime now = main_server->to_server_time(clock.now());
        VArchiveBookmarkDialog dialog({camera_1, now.addSecs(later), QString()}, edit, nullptr, &clock);
        QCOMPARE(dialog.is_time_valid(), later == 0);
        QCOMPARE(dialog.findChild<QTimeEdit*>(QStringLiteral("time"))->property("invalid").toBool(), later != 0);
        QCOMPARE(dialog.findChild<QDateEdit*>(QStringLiteral("date"))->property("invalid").toBool(), later != 0);
        modal_answers answers({QStringLiteral("ok")});
        dialog.accept();
        QCOMPARE(dialog.result(), later == 0 ? int(QDialog::Accepted) : int(QDialog::Rejected));
        QCOMPARE(answers.seen.size(), later);
        if (later)
            QCOMPARE(box_text(answers.seen.at(0)),
                     QStringLiteral("Ошибка / Выбранная дата и время не могут быть больше текущего времени сервера."));
        // The clock moves on: a second later becomes valid.
        clock.advance(1000);
        QVERIFY(dialog.is_time_valid());
    }

    // The new bookmark is posted, logged, and reaches a timeline of its camera.
    void add_reaches_the_timeline()
    {
        const qint64 ts = hour_ago();
        const QDateTime at = server_time(ts);
        QWidget owner;
        owner.resize(820, 60);
        auto* flow = new VTimelineFlow(&owner);
        flow->set_zoom_levels(levels);
        auto* controller = new VTimelineController(flow, &owner);
        controller->setup_scale(at, 86400);
        owner.show();
        flow->resize(802, 60);
        controller->set_translation_time(at.addSecs(3600));
        controller->set_current_camera(camera_1);
        connect(db::events::manager::instance(), &db::events::manager::fetchSortedEvents, controller,
                [controller](int id, QMap<unsigned long long, QJsonObject>* events, common::camera::ident camera) {
                    controller->add_sorted_events(uint(id), events, camera);
                });

        QString camera_shown;
        modal_answers answers({QStringLiteral("accept")});
        answers.set_inspector([&](QWidget* window) {
            camera_shown = window->findChild<QLineEdit*>(QStringLiteral("camera"))->text();
            type_comment(window, QStringLiteral("Дверь открыта & закрыта"));
        });
        archive::add_bookmark_dialog(camera_1, at, &owner);
        QCOMPARE(answers.seen.size(), 1);
        QCOMPARE(answers.seen.at(0).class_name, QStringLiteral("VArchiveBookmarkDialog"));
        QCOMPARE(camera_shown, QStringLiteral("Вход"));

        const QList<testsupport::logged_request> added = requests_to(QStringLiteral("/api/AddArchiveBookmark"));
        QCOMPARE(added.size(), 1);
        QCOMPARE(added.at(0).value("CameraID"), QStringLiteral("1"));
        QCOMPARE(added.at(0).value("TS"), QString::number(ts));
        QCOMPARE(added.at(0).value("Comment"), QStringLiteral("Дверь открыта & закрыта"));
        const QStringList logged = journal(QStringLiteral("add_bookmark_dialog"));
        QCOMPARE(logged.size(), 1);
        const QRegularExpressionMatch match
            = QRegularExpression(QStringLiteral("^debug: Added bookmark with event ID (\\d+) for \"-/1\"$"))
                  .match(logged.at(0));
        QVERIFY2(match.hasMatch(), qPrintable(logged.at(0)));
        const QString id = match.captured(1);

        QTRY_VERIFY_WITH_TIMEOUT(flow->bookmark_buttons().contains(QStringLiteral("e") + id),
                                 testsupport::event_deadline_ms);
        const QList<testsupport::logged_request> read = requests_to(QStringLiteral("/api/getEvents"));
        QVERIFY(!read.isEmpty());
        QCOMPARE(read.at(0).value("LowerDate"), at.addSecs(-5).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        QCOMPARE(read.at(0).value("UpperDate"), at.addSecs(5).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        QCOMPARE(read.at(0).value("CameraIDList"), QStringLiteral("[1]"));
        QCOMPARE(answers.seen.size(), 1); // no box
    }

    void add_failures_data()
    {
        QTest::addColumn<QJsonObject>("rule");
        QTest::addColumn<bool>("known_camera");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("logged");
        const QString title = QStringLiteral("Ошибка добавления закладки / ");
        const QString text = QStringLiteral("Произошла ошибка при добавлении закладки видеоархива");
        QTest::newRow("server refusal") << QJsonObject(
            testsupport::rule("/api/AddArchiveBookmark").body(R"({"Error": "x"})"))
                                        << true << title + text + QStringLiteral(".\nx")
                                        << QStringLiteral("error: Failed to add bookmark at %1 for \"-/1\": x");
        QTest::newRow("request failed") << QJsonObject(testsupport::rule("/api/AddArchiveBookmark").status(500)) << true
                                        << title + text
                                        << QStringLiteral("error: Failed to add bookmark at %1 for \"-/1\"");
        QTest::newRow("no server") << QJsonObject() << false << title + text
                                   << QStringLiteral("warning: Server not found for \"x/5\"");
    }

    void add_failures()
    {
        QFETCH(QJsonObject, rule);
        QFETCH(bool, known_camera);
        QFETCH(QString, box);
        QFETCH(QString, logged);
        if (!rule.isEmpty())
            QVERIFY(server.add_rule(rule));
        const QDateTime at = server_time(hour_ago());
        QWidget owner;
        QString camera_shown;
        QWidget* box_parent = nullptr;
        modal_answers answers({QStringLiteral("accept"), QStringLiteral("ok")});
        answers.set_inspector([&](QWidget* window) {
            if (auto* dialog = qobject_cast<VArchiveBookmarkDialog*>(window))
                camera_shown = dialog->findChild<QLineEdit*>(QStringLiteral("camera"))->text();
            else
                box_parent = window->parentWidget();
        });
        archive::add_bookmark_dialog(known_camera ? camera_1 : stray_camera, at, &owner);
        QCOMPARE(camera_shown, known_camera ? QStringLiteral("Вход") : QStringLiteral("Неизвестная камера"));
        QCOMPARE(answers.seen.size(), 2);
        QCOMPARE(box_text(answers.seen.at(1)), box);
        QCOMPARE(answers.seen.at(1).icon, int(QMessageBox::Warning));
        QCOMPARE(box_parent, &owner);
        QCOMPARE(journal(QStringLiteral("add_bookmark_dialog")),
                 {known_camera ? logged.arg(at.toString(QStringLiteral("dd.MM.yyyy, hh:mm:ss"))) : logged});
        QCOMPARE(requests_to(QStringLiteral("/api/AddArchiveBookmark")).size(), known_camera ? 1 : 0);
    }

    // The caller's window may go while the server is asked: the box then has no parent.
    void add_outlives_its_caller()
    {
        QVERIFY(server.add_rule(testsupport::rule("/api/AddArchiveBookmark").body(R"({"Error": "x"})")));
        auto* owner = new QWidget;
        QPointer<QWidget> box_parent = owner;
        modal_answers answers({QStringLiteral("accept"), QStringLiteral("ok")});
        answers.set_inspector([&](QWidget* window) {
            if (qobject_cast<VArchiveBookmarkDialog*>(window))
                QTimer::singleShot(0, this, [owner] { delete owner; });
            else
                box_parent = window->parentWidget();
        });
        QPointer<QWidget> watched = owner;
        archive::add_bookmark_dialog(camera_1, server_time(hour_ago()), owner);
        QVERIFY(watched.isNull());
        QCOMPARE(answers.seen.size(), 2);
        QVERIFY(box_parent.isNull());
    }

    void add_cancelled()
    {
        modal_answers answers({QStringLiteral("reject")});
        archive::add_bookmark_dialog(camera_1, server_time(hour_ago()), nullptr);
        QCOMPARE(answers.seen.size(), 1);
        QCOMPARE(requests_to(QStringLiteral("/api/AddArchiveBookmark")).size(), 0);
        QCOMPARE(journal(QStringLiteral("add_bookmark_dialog")), QStringList());
    }

    void the_author_edits()
    {
        const quint64 id
            = add_on_server(QStringLiteral("op"), QStringLiteral("p&ss w+rd%"), hour_ago(), QStringLiteral("было"));
        QVERIFY(id != 0);
        QSignalSpy updated(db::events::manager::instance(), &db::events::manager::event_updated);
        bool fields_fixed = false;
        auto answers = std::make_unique<modal_answers>(QStringList{QStringLiteral("accept")});
        answers->set_inspector([&](QWidget* window) {
            QCOMPARE(window->findChild<QPlainTextEdit*>(QStringLiteral("commentary"))->toPlainText(),
                     QStringLiteral("было"));
            fields_fixed = !window->findChild<QDateEdit*>(QStringLiteral("date"))->isEnabled()
                && !window->findChild<QTimeEdit*>(QStringLiteral("time"))->isEnabled();
            type_comment(window, QStringLiteral("стало"));
        });
        QWidget owner;
        const archive::bookmark_edit_result result = archive::edit_bookmark_dialog({QString(), id}, &owner);
        QVERIFY(result.ok);
        QCOMPARE(result.comment, QStringLiteral("стало"));
        QVERIFY(fields_fixed);
        QCOMPARE(answers->seen.size(), 1);
        QCOMPARE(answers->seen.at(0).title, QStringLiteral("Изменить комментарий"));
        answers.reset();
        const QList<testsupport::logged_request> edits = requests_to(QStringLiteral("/api/EditArchiveBookmark"));
        QCOMPARE(edits.size(), 1);
        QCOMPARE(edits.at(0).value("ID"), QString::number(id));
        QCOMPARE(edits.at(0).value("Comment"), QStringLiteral("стало"));
        QCOMPARE(updated.count(), 1);
        QCOMPARE(updated.at(0).at(0).value<db::events::ident>(), db::events::ident({QString(), id}));
        QCOMPARE(updated.at(0).at(1).toString(), QStringLiteral("стало"));
        // The server lists the changed comment.
        QCOMPARE(main_server->api()->event({QString(), id})->description(), QStringLiteral("стало"));

        // Cancelled: nothing saved.
        modal_answers cancel({QStringLiteral("reject")});
        const archive::bookmark_edit_result none = archive::edit_bookmark_dialog({QString(), id}, &owner);
        QVERIFY(!none.ok);
        QCOMPARE(none.comment, QString());
        QCOMPARE(requests_to(QStringLiteral("/api/EditArchiveBookmark")).size(), 1);
    }

    void edit_failures_data()
    {
        QTest::addColumn<QString>("case_name");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("logged");
        QTest::newRow("another author") << "another author" << QStringLiteral("Внутренняя ошибка редактирования 5")
                                        << QStringLiteral("warning: Access denied to edit record -/%1: another author");
        QTest::newRow("unknown bookmark") << "unknown" << QStringLiteral("Внутренняя ошибка редактирования 2")
                                          << QStringLiteral("warning: Failed to fetch record -/%1 from server");
        QTest::newRow("no server") << "no server" << QStringLiteral("Внутренняя ошибка редактирования 1")
                                   << QStringLiteral("warning: Failed to edit record x/%1: no server");
        QTest::newRow("refused at save")
            << "refused" << QStringLiteral("Bookmark not found")
            << QStringLiteral(
                   "warning: Operation exception while trying to edit record -/%1 on server: Bookmark not found");
    }

    void edit_failures()
    {
        QFETCH(QString, case_name);
        QFETCH(QString, box);
        QFETCH(QString, logged);
        db::events::ident id;
        if (case_name == QLatin1String("another author"))
            id = {QString(),
                  add_on_server(QStringLiteral("admin"), QStringLiteral("admin-pass"), hour_ago(),
                                QStringLiteral("чужая"))};
        else if (case_name == QLatin1String("unknown"))
            id = {QString(), 999999};
        else if (case_name == QLatin1String("no server"))
            id = {QStringLiteral("x"), 5};
        else {
            id = {QString(), add_on_server(QStringLiteral("op"), QStringLiteral("p&ss w+rd%"), hour_ago(), QString())};
            QVERIFY(server.add_rule(testsupport::rule("/api/EditArchiveBookmark").error_code(4, "Bookmark not found")));
        }
        QVERIFY(server.clear_requests());
        const bool dialog = case_name == QLatin1String("refused");
        modal_answers answers(dialog ? QStringList({QStringLiteral("accept"), QStringLiteral("ok")})
                                     : QStringList({QStringLiteral("ok")}));
        QWidget owner;
        const archive::bookmark_edit_result result = archive::edit_bookmark_dialog(id, &owner);
        QVERIFY(!result.ok);
        QCOMPARE(result.comment, QString());
        QCOMPARE(answers.seen.size(), dialog ? 2 : 1);
        QCOMPARE(box_text(answers.seen.last()), QStringLiteral("Ошибка редактирования / ") + box);
        QCOMPARE(journal(QStringLiteral("edit_bookmark_dialog")), {logged.arg(id.id)});
        QCOMPARE(requests_to(QStringLiteral("/api/EditArchiveBookmark")).size(), dialog ? 1 : 0);
    }

    // An administrator edits any bookmark, also one without an author.
    void an_administrator_edits()
    {
        QString error;
        db::servers* registry = db::servers::instance();
        if (registry->list().size() < 2)
            QVERIFY2(registry->add(QStringLiteral("admin"), server.address(), QStringLiteral("admin"),
                                   QStringLiteral("admin-pass"), error, {}, {}, 5000),
                     qPrintable(error));
        const QString admin = registry->list().at(1)->ident();
        const quint64 id
            = add_on_server(QStringLiteral("op"), QStringLiteral("p&ss w+rd%"), hour_ago(), QStringLiteral("оператор"));
        modal_answers answers({QStringLiteral("accept")});
        answers.set_inspector([](QWidget* window) { type_comment(window, QStringLiteral("администратор")); });
        const archive::bookmark_edit_result result = archive::edit_bookmark_dialog({admin, id}, nullptr);
        QVERIFY(result.ok);
        QCOMPARE(result.comment, QStringLiteral("администратор"));
    }

    void delete_answered_no()
    {
        const quint64 id = add_on_server(QStringLiteral("op"), QStringLiteral("p&ss w+rd%"), hour_ago(), QString());
        QVERIFY(server.clear_requests());
        QSignalSpy deleted(db::events::manager::instance(), &db::events::manager::event_deleted);
        modal_answers answers({QStringLiteral("no")});
        QWidget owner;
        QVERIFY(!archive::delete_bookmark_dialog({QString(), id}, &owner));
        QCOMPARE(answers.seen.size(), 1);
        QCOMPARE(box_text(answers.seen.at(0)),
                 QStringLiteral("Удаление закладки / Действительно удалить закладку видеоархива?"));
        QCOMPARE(answers.seen.at(0).buttons, int(QMessageBox::Yes | QMessageBox::No));
        QVERIFY(server.requests().isEmpty());
        QCOMPARE(deleted.count(), 0);
    }

    void delete_answered_yes()
    {
        const quint64 id = add_on_server(QStringLiteral("op"), QStringLiteral("p&ss w+rd%"), hour_ago(), QString());
        QVERIFY(main_server->api()->event({QString(), id}));
        QVERIFY(server.clear_requests());
        QSignalSpy deleted(db::events::manager::instance(), &db::events::manager::event_deleted);
        modal_answers answers({QStringLiteral("yes")});
        QVERIFY(archive::delete_bookmark_dialog({QString(), id}, nullptr));
        QCOMPARE(answers.seen.size(), 1);
        const QList<testsupport::logged_request> posted = requests_to(QStringLiteral("/api/DeleteArchiveBookmark"));
        QCOMPARE(posted.size(), 1);
        QCOMPARE(posted.at(0).value("ID"), QString::number(id));
        QCOMPARE(deleted.count(), 1);
        QCOMPARE(deleted.at(0).at(0).value<db::events::ident>(), db::events::ident({QString(), id}));
        // The server no longer lists it.
        QVERIFY(!main_server->api()->event({QString(), id}));
    }

    void delete_failures_data()
    {
        QTest::addColumn<QString>("case_name");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("logged");
        QTest::newRow("no server") << "no server" << QStringLiteral("Внутренняя ошибка удаления 1")
                                   << QStringLiteral("warning: Failed to remove record x/%1: no server");
        QTest::newRow("request failed")
            << "failed" << QStringLiteral("Внутренняя ошибка удаления 2\n")
            << QStringLiteral("warning: Execution exception while trying to remove record -/%1 from server");
        QTest::newRow("unknown bookmark")
            << "unknown" << QStringLiteral("Bookmark not found")
            << QStringLiteral(
                   "warning: Operation exception while trying to remove record -/%1 from server: Bookmark not found");
    }

    void delete_failures()
    {
        QFETCH(QString, case_name);
        QFETCH(QString, box);
        QFETCH(QString, logged);
        db::events::ident id{QString(), 999999};
        if (case_name == QLatin1String("no server"))
            id = {QStringLiteral("x"), 5};
        if (case_name == QLatin1String("failed"))
            QVERIFY(server.add_rule(testsupport::rule("/api/DeleteArchiveBookmark").status(500)));
        QSignalSpy deleted(db::events::manager::instance(), &db::events::manager::event_deleted);
        modal_answers answers({QStringLiteral("yes"), QStringLiteral("ok")});
        QVERIFY(!archive::delete_bookmark_dialog(id, nullptr));
        QCOMPARE(answers.seen.size(), 2);
        // A failed request shows the transport's error on its own line.
        QVERIFY2(box_text(answers.seen.at(1)).startsWith(QStringLiteral("Ошибка удаления / ") + box),
                 qPrintable(box_text(answers.seen.at(1))));
        if (case_name == QLatin1String("failed"))
            QVERIFY(answers.seen.at(1).text.size() > box.size());
        QCOMPARE(journal(QStringLiteral("delete_bookmark_dialog")), {logged.arg(id.id)});
        QCOMPARE(deleted.count(), 0);
    }
};

VELUNAR_TEST(archive_bookmarks_test)
#include "test_archive_bookmarks.moc"
