// The events journal's player in a signed-in main window over a whole virtual
// screen: its archive buttons and its playback controls each within the user's reach.
#include "../app/startup/modal_answers.h"
#include "mainwindow_fixture.h"
#include "screen_fixture.h"

#include "db/events/manager.h"
#include "db/servers.h"
#include "events/VEvents.h"
#include "events/VPopupElement.h"
#include "events/VPopupPanel.h"
#include "events/VEventsView.h"
#include "events/events_model.h"
#include "grid/VGrid.h"
#include "grid/VGridPlayer.h"
#include "grid/VGridView.h"
#include "grid/VGridWidget.h"
#include "grid/VPlayerButtons.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/VTopPanel.h"
#include "settings/manager.h"
#include "settings/user_settings.h"
#include "widgets/VElidedButton.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtTest/QtTest>
#include <QtWidgets/QAbstractButton>

using screentest::global_rect;
using screentest::rect_text;

class main_window_journal_player_test : public QObject
{
    Q_OBJECT

    screentest::signed_in fixture;

private slots:
    void initTestCase()
    {
        // One event of camera 1 ten minutes ago, which the journal lists and plays.
        const qint64 at = QDateTime::currentSecsSinceEpoch() - 600;
        const QJsonArray events{QJsonObject{{"ID", 1},
                                            {"CameraID", 1},
                                            {"EventSubjectID", 100},
                                            {"CTS", double(at)},
                                            {"Time", double(at)},
                                            {"Name", QStringLiteral("Тревога")}}};
        const QByteArray subjects = R"([{"ID": 100, "Name": "Тревога", "CameraIDs": [1, 2, 3, 4]}])";
        QVERIFY2(fixture.start({{QStringLiteral("events.json"), QJsonDocument(events).toJson()},
                                {QStringLiteral("event_subjects.json"), subjects}}),
                 qPrintable(fixture.error()));
        db::events::manager::instance()->reload_event_subjects();
    }

    void cleanupTestCase() { mainwindowtest::clear_registry(); }

    // The journal opened from the main window, its event played by a click on its
    // row: at each screen size (the test runs at 1280×720, 1920×1080 and 1920×1080
    // at scale 1.5) the cell's "Скачать архив" and its controls' "Онлайн" are each
    // the widget a click at its centre reaches, and a real click on "Скачать архив"
    // opens the clip dialog.
    void download_and_online_within_reach()
    {
        MainWindow window;
        QVERIFY(screentest::show_over_screen(window));
        window.show_journal_for_cameras({}, MainWindow::back_none);
        VEvents* journal = window.journal();
        QTRY_VERIFY_WITH_TIMEOUT(journal->events_model()->rowCount() > 0, testsupport::event_deadline_ms);
        screentest::settle_layouts();
        VEventsView* table = journal->table();
        const QModelIndex row = table->model()->index(0, 1);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, table->visualRect(row).center());

        VGridPlayer* player = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                journal->events_grid()->grid()->for_each_cell(false, [&player](VGridWidget* cell) {
                    if (!player)
                        player = qobject_cast<VGridPlayer*>(cell);
                });
                return player && player->buttons()->mode() == 1 && player->buttons()->isVisible();
            }(),
            testsupport::event_deadline_ms);
        screentest::settle_layouts();
        auto* download = player->buttons()->findChild<QAbstractButton*>(QStringLiteral("download_btn"));
        auto* online = player->buttons()->findChild<QAbstractButton*>(QStringLiteral("online_btn"));
        QVERIFY(download && online);
        QTRY_VERIFY_WITH_TIMEOUT(online->isVisible() && online->isEnabled(), testsupport::event_deadline_ms);
        screentest::settle_layouts();
        const QString where = QStringLiteral("cell %1, download %2, online %3")
                                  .arg(rect_text(global_rect(player)),
                                       download->isVisible() ? rect_text(global_rect(download)) : "hidden",
                                       rect_text(global_rect(online)));
        qInfo().noquote() << where;
        // The camera's name at the bar's left: hidden where no readable room is left
        // of the controls, else at least its least elided width and clear of them.
        auto* name = player->buttons()->findChild<VElidedButton*>(QStringLiteral("displayed_name"));
        QWidget* controls = player->buttons()->findChild<QWidget*>(QStringLiteral("playback_controls"));
        QVERIFY(name && controls);
        const QString name_where = QStringLiteral("name %1 (least %2), controls %3")
                                       .arg(name->isVisible() ? rect_text(global_rect(name)) : "hidden")
                                       .arg(name->least_width())
                                       .arg(rect_text(global_rect(controls)));
        qInfo().noquote() << name_where;
        if (name->isVisible()) {
            QVERIFY2(name->width() >= name->least_width(), qPrintable(name_where));
            QVERIFY2(!global_rect(name).intersects(global_rect(controls)), qPrintable(name_where));
        }
        QVERIFY2(download->isVisible(), qPrintable(where));
        const QPoint at = global_rect(download).center();
        QWidget* reached = screentest::widget_at(at);
        QVERIFY2(screentest::widget_at(global_rect(online).center()) == online, qPrintable(where));
        QVERIFY2(reached == download,
                 qPrintable(where + " reaches " + (reached ? reached->objectName() : QStringLiteral("nothing"))));

        startup_test::modal_answers answers({QStringLiteral("reject")});
        QVERIFY(screentest::click_at(at));
        QTRY_VERIFY2_WITH_TIMEOUT(!answers.seen.isEmpty(), qPrintable("no dialog: " + where),
                                  testsupport::event_deadline_ms);
        QCOMPARE(answers.seen.first().class_name, QStringLiteral("VDownloadDialog"));
    }
};

// A burst of event popups over the journal (a process of its own: a second main
// window of the same process opens without its journal's rows).
class main_window_popup_burst_test : public QObject
{
    Q_OBJECT

    screentest::signed_in fixture;

private slots:
    void initTestCase()
    {
        // The administrator's events stream from the server itself.
        QFile users_file(QStringLiteral(VELUNAR_TEST_DATA_DIR "/users.json"));
        QVERIFY(users_file.open(QIODevice::ReadOnly));
        QJsonArray users = QJsonDocument::fromJson(users_file.readAll()).array();
        for (int i = 0; i < users.size(); ++i) {
            QJsonObject user = users.at(i).toObject();
            if (user.value("Login").toString() != QStringLiteral("admin"))
                continue;
            QJsonObject settings = user.value("Settings").toObject();
            settings.insert("EventSourceAddress", QStringLiteral("self"));
            user.insert("Settings", settings);
            users[i] = user;
        }
        const QByteArray subjects = R"([{"ID": 100, "Name": "Тревога", "CameraIDs": [1, 2, 3, 4]}])";
        QVERIFY2(fixture.start({{QStringLiteral("event_subjects.json"), subjects},
                                {QStringLiteral("users.json"), QJsonDocument(users).toJson()}}),
                 qPrintable(fixture.error()));
        db::events::manager::instance()->reload_event_subjects();
    }

    void cleanupTestCase() { mainwindowtest::clear_registry(); }

    // Twenty events through the server's stream in a burst, the window over the
    // screen: their popups never reach over the top panel (its settings and exit
    // buttons at the right, above the strip's corner); the oldest go instead, and
    // the newest stays.
    void many_popups_leave_the_top_panel()
    {
        MainWindow window;
        QVERIFY(screentest::show_over_screen(window));
        window.show_journal_for_cameras({}, MainWindow::back_none);
        screentest::settle_layouts();
        settings::manager* settings = settings::manager::instance();
        settings::user_settings user = settings->user_settings();
        settings::structures::event_notification rule;
        rule.camera = common::camera::ident(QString(), 1);
        rule.subject = 100;
        rule.enabled = true;
        rule.journal = true;
        rule.popup = true;
        user.events.notifications.filter = {rule};
        user.events.notifications.display_time = 600;
        settings->set_user_settings(settings->current_account(), user);
        // As the sign-in ends: the event service told of the saved servers.
        db::servers::instance()->start(db::servers::load_cbs());
        VPopupPanel* panel = window.popupPanel();
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        qint64 number = 700000;
        const auto push = [&](int count) {
            QByteArray bytes;
            for (int i = 0; i < count; ++i) {
                const QJsonObject event{{"ID", double(++number)},
                                        {"CameraID", 1},
                                        {"EventSubjectID", 100},
                                        {"CTS", double(now)},
                                        {"Time", double(now)}};
                bytes += "data: " + QJsonDocument(event).toJson(QJsonDocument::Compact) + "\n\n";
            }
            return fixture.server.server.events_push(bytes) > 0;
        };
        // Pushed again until the stream is there and a popup comes.
        QTRY_VERIFY_WITH_TIMEOUT(push(1) && panel->isVisible(), 30000);
        for (int i = 0; i < 20; ++i)
            QVERIFY(push(1));
        const qint64 last = number;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QList<VPopupElement*> shown = panel->shown_events();
                return !shown.isEmpty() && qint64(shown.last()->shown_event()->id) == last;
            }(),
            testsupport::event_deadline_ms);
        screentest::settle_layouts();
        QTest::qWait(200);
        screentest::settle_layouts();
        const QRect strip = panel->frameGeometry();
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        // The top panel with every shown button of it, "Настройки" and "Выход" at its
        // right; its halves stand in the window's title bar where the window draws its own.
        VTopPanel* panel_row = window.topPanel();
        QRect top_panel;
        QStringList covered;
        for (QWidget* part : {static_cast<QWidget*>(panel_row), panel_row->leftWidget(), panel_row->rightWidget()}) {
            if (!part->isVisible())
                continue;
            top_panel |= global_rect(part);
            for (QAbstractButton* button : part->findChildren<QAbstractButton*>()) {
                if (button->isVisible() && strip.intersects(global_rect(button)))
                    covered << button->toolTip() + " " + rect_text(global_rect(button));
            }
        }
        const QString where = QStringLiteral("%1 popups: strip %2, top panel %3, window %4")
                                  .arg(panel->shown_events().size())
                                  .arg(rect_text(strip), rect_text(top_panel), rect_text(window.frameGeometry()));
        qInfo().noquote() << where;
        QVERIFY2(available.contains(strip), qPrintable(where));
        QVERIFY2(covered.isEmpty(), qPrintable(where + " over " + covered.join(", ")));
        QVERIFY2(!strip.intersects(top_panel), qPrintable(where));
        QVERIFY2(panel->shown_events().size() > 1, qPrintable(where));
        panel->on_close_btn_clicked();
    }
};

VELUNAR_TEST(main_window_journal_player_test)
VELUNAR_TEST(main_window_popup_burst_test)
#include "test_main_window_journal_player.moc"
