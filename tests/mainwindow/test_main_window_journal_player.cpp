// The events journal's player in a signed-in main window over a whole virtual
// screen: its archive buttons and its playback controls each within the user's reach.
#include "../app/startup/modal_answers.h"
#include "mainwindow_fixture.h"
#include "screen_fixture.h"

#include "db/events/manager.h"
#include "events/VEvents.h"
#include "events/VEventsView.h"
#include "events/events_model.h"
#include "grid/VGrid.h"
#include "grid/VGridPlayer.h"
#include "grid/VGridView.h"
#include "grid/VGridWidget.h"
#include "grid/VPlayerButtons.h"
#include "mainwindow/MainWindow.h"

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

VELUNAR_TEST(main_window_journal_player_test)
#include "test_main_window_journal_player.moc"
