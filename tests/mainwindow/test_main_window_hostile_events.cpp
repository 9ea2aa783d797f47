// Events of a hostile server in a signed-in main window: every name and text the
// server sends (cameras, event subjects, events' names and descriptions, persons,
// plates, classes, comments, guard zones, alarm screens) holds tables nested deep.
// The events come through the server's event stream; the popups, the journal, the
// alarm screen with events queued, the zone control and the settings pages lay none
// of them out as rich text, and the mouse resting on every row and control that has
// a tool tip crashes nothing.
#include "content_fixture.h"
#include "hostile_data.h"
#include "mainwindow_fixture.h"

#include "db/events/manager.h"
#include "downloads/VDownloads.h"
#include "downloads/manager.h"
#include "events/VAlarmMonitor.h"
#include "events/VEvents.h"
#include "events/VPopupElement.h"
#include "events/VPopupPanel.h"
#include "grid/VZoneControl.h"
#include "intercom/IncomingCallWidget.h"
#include "grid/zones_model.h"
#include "settings/manager.h"
#include "settings/user_settings.h"
#include "mainwindow/VTopPanel.h"
#include "settings_ui/SettingsWindow.h"
#include "sidenav/sidenav_proxy.h"
#include "support/rich_text_scan.h"
#include "support/text_fit.h"
#include "widgets/VElidedButton.h"

#include <QtCore/QBuffer>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QScreen>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolTip>
#include <QtWidgets/QTreeView>

using namespace contenttest;

namespace {

const QString marker = QStringLiteral("<table>");

// The subjects the server names: a plain alarm, a known face, a plate, an object.
const QList<int> subjects{100, 512, 514, 533, 215};

QByteArray event_subjects(const text_maker& text)
{
    QJsonArray list;
    for (int subject : subjects)
        list.append(QJsonObject{{"ID", subject},
                                {"Name", text(QStringLiteral("Тема %1").arg(subject))},
                                {"CameraIDs", QJsonArray{1, 2, 3, 4}}});
    return QJsonDocument(list).toJson();
}

QString small_jpeg()
{
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPG");
    return QString::fromLatin1(bytes.toBase64());
}

// An event of the subject on the camera, every text of it hostile: its name, the
// subject's name it carries, its message and comment, and what its kind adds (a
// person, a plate, a class of object, with a picture).
QJsonObject outside_event(const text_maker& text, quint64 id, int camera, int subject, qint64 time)
{
    QJsonObject param;
    if (subject == 514)
        param.insert("PlateNumber", text(QStringLiteral("А%1ВС").arg(id)));
    if (subject == 533)
        param.insert("ClassName", text(QStringLiteral("Человек")));
    if (subject == 215)
        param.insert("Comment", text(QStringLiteral("Закладка")));
    if (subject == 512 || subject == 514 || subject == 533)
        param.insert("Image", small_jpeg());
    QJsonObject event{{"ID", double(id)},
                      {"CameraID", camera},
                      {"EventSubjectID", subject},
                      {"CTS", double(time)},
                      {"Time", double(time)},
                      {"Name", text(QStringLiteral("Событие %1").arg(id))},
                      {"EventSubjectName", text(QStringLiteral("Тема %1").arg(subject))},
                      {"Message", text(QStringLiteral("Сообщение %1").arg(id))},
                      {"Message2", text(QStringLiteral("Комментарий %1").arg(id))},
                      {"UserID", 1},
                      {"Param", param}};
    if (subject == 512) {
        event.insert("PersonID", 7);
        event.insert("PersonName", text(QStringLiteral("Иванов")));
    }
    return event;
}

// One event of every subject, on cameras 1 to 4 in turn, numbered from first.
QJsonArray event_round(const text_maker& text, quint64 first, qint64 time)
{
    QJsonArray events;
    for (int i = 0; i < subjects.size(); ++i)
        events.append(outside_event(text, first + quint64(i), i % 4 + 1, subjects.at(i), time));
    return events;
}

QByteArray stream_bytes(const QJsonArray& events)
{
    QByteArray bytes;
    for (const QJsonValue& event : events)
        bytes += "data: " + QJsonDocument(event.toObject()).toJson(QJsonDocument::Compact) + "\n\n";
    return bytes;
}

// The shared test data (its texts already made so), every text of the events made
// by text: the administrator's events streamed from the server itself, two guard
// zones, a page of past events.
QMap<QString, QByteArray> event_data(QMap<QString, QByteArray> files, const text_maker& text, qint64 now)
{
    QJsonArray users = QJsonDocument::fromJson(files.value(QStringLiteral("users.json"))).array();
    for (int i = 0; i < users.size(); ++i) {
        QJsonObject user = users.at(i).toObject();
        QJsonObject settings = user.value("Settings").toObject();
        settings.insert("EventSourceAddress", "self");
        user.insert("Settings", settings);
        users[i] = user;
    }
    files.insert(QStringLiteral("users.json"), QJsonDocument(users).toJson());
    files.insert(QStringLiteral("event_subjects.json"), event_subjects(text));
    files.insert(QStringLiteral("events.json"), QJsonDocument(event_round(text, 1, now - 120)).toJson());
    const QJsonArray zones{
        QJsonObject{{"ID", 1}, {"Name", text("Вход")}, {"IsArmed", 1}, {"Status", "ALARM"},
                    {"SchemaIDs", QJsonArray{1}}},
        QJsonObject{{"ID", 2}, {"Name", text("Склад")}, {"IsArmed", 0}, {"Status", "FAULT"},
                    {"SchemaIDs", QJsonArray()}}};
    files.insert(QStringLiteral("guard_zones.json"), QJsonDocument(zones).toJson());
    return files;
}

// The program signed in as the server's administrator. Every subject on every camera
// passes to the journal and pops up; one alarm screen (4, its name made by text)
// admits them all.
void sign_in(server_fixture& fixture, const text_maker& text)
{
    settings::manager* settings = settings::manager::instance();
    const settings::account account(fixture.server.address(), QStringLiteral("admin"), QStringLiteral("admin-pass"));
    settings->set_current_account(account);
    settings::user_settings user = settings->user_settings();
    QList<settings::structures::event_notification> rules;
    for (uint camera = 1; camera <= 4; ++camera) {
        for (int subject : subjects) {
            settings::structures::event_notification rule;
            rule.camera = common::camera::ident(QString(), camera);
            rule.subject = subject;
            rule.enabled = true;
            rule.journal = true;
            rule.popup = true;
            rules << rule;
        }
    }
    user.events.notifications.filter = rules;
    user.events.notifications.display_time = 600;
    common::alarm_monitor screen;
    screen.id = 4;
    screen.name = text(QStringLiteral("Экран"));
    screen.display_time = 600;
    screen.valid_time = 600;
    screen.grid_side = 1;
    screen.sound.enabled = false;
    user.alarm_monitors = {screen};
    settings->set_user_settings(account, user);
    db::events::manager::instance()->reload_event_subjects();
}

// The windows of events in turn, as a user opens them, at(page) after each: the
// popups of a round of streamed events, the journal with the past page and the
// streamed rows, the alarm screen with events queued, the zone control, every page
// of the settings window.
void walk_event_windows(MainWindow& window, testsupport::test_server& server, const text_maker& text, qint64 now,
                        const std::function<void(const QString&)>& at)
{
    db::events::manager* events = db::events::manager::instance();
    QTRY_VERIFY_WITH_TIMEOUT(events->is_sse_connected(QString()), testsupport::event_deadline_ms);

    QVERIFY(server.events_push(stream_bytes(event_round(text, 1001, now))) > 0);
    VPopupPanel* panel = window.popupPanel();
    QTRY_VERIFY_WITH_TIMEOUT(panel->shown_events().size() >= 3, testsupport::event_deadline_ms);
    QTest::qWait(100);
    at(QStringLiteral("popups"));

    window.activate_tag(contenttest::tag(node_tag::journal, 0));
    VEvents* journal = window.journal();
    QTRY_VERIFY_WITH_TIMEOUT(journal->events_model()->rowCount() >= 2 * subjects.size(),
                             testsupport::event_deadline_ms);
    QTest::qWait(100);
    at(QStringLiteral("journal"));

    window.activate_tag(contenttest::tag(node_tag::alarm_monitor, 4));
    QTRY_VERIFY_WITH_TIMEOUT(window.sections()->currentWidget() == window.alarmMonitor(),
                             testsupport::event_deadline_ms);
    QVERIFY(server.events_push(stream_bytes(event_round(text, 2001, now + 1))) > 0);
    QTRY_VERIFY_WITH_TIMEOUT(window.alarmMonitor()->queued_count() > 0, testsupport::event_deadline_ms);
    QTest::qWait(200);
    at(QStringLiteral("alarm screen"));

    window.tree()->expandAll();
    const std::function<QModelIndex(const QModelIndex&)> find = [&](const QModelIndex& parent) {
        for (int r = 0; r < window.proxy()->rowCount(parent); ++r) {
            const QModelIndex child = window.proxy()->index(r, 0, parent);
            if (child.data(sidenav_model::tag_role).value<sidenav_model::tag_compound>().type
                == node_tag::guard_monitor)
                return child;
            const QModelIndex below = find(child);
            if (below.isValid())
                return below;
        }
        return QModelIndex();
    };
    const QModelIndex zones = find(QModelIndex());
    QVERIFY(zones.isValid());
    window.tree()->scrollTo(zones);
    QTest::mouseClick(window.tree()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      window.tree()->visualRect(zones).center());
    QTRY_VERIFY_WITH_TIMEOUT(window.sections()->currentWidget() == window.zoneControl(),
                             testsupport::event_deadline_ms);
    QTRY_COMPARE_WITH_TIMEOUT(window.zoneControl()->model()->rowCount(), 2, testsupport::event_deadline_ms);
    at(QStringLiteral("zones"));

    SettingsWindow* settings = window.settingsWindow();
    QVERIFY(settings);
    settings->show();
    for (int page = 0; page < settings->page_stack()->count(); ++page) {
        settings->page_stack()->setCurrentIndex(page);
        QTest::qWait(50);
        at(QStringLiteral("settings page %1 (%2)")
               .arg(page)
               .arg(QString::fromLatin1(settings->page_stack()->widget(page)->metaObject()->className())));
    }
    settings->hide();
}

} // namespace

class main_window_hostile_events_test : public QObject
{
    Q_OBJECT

    server_fixture fixture;
    qint64 now = 0;

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        // The event service hears of the server as it signs in, and opens its stream.
        db::events::manager::instance();
        now = QDateTime::currentSecsSinceEpoch();
        QVERIFY2(fixture.start(event_data(hostile_data(), hostile_text, now)), qPrintable(fixture.error));
        sign_in(fixture, hostile_text);
    }

    void cleanupTestCase() { mainwindowtest::clear_registry(); }

    // Every place is rested on and scanned after each page opens.
    void no_rich_text_from_events()
    {
        MainWindow window;
        window.resize(1400, 900);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QStringList places;
        int rested = 0;
        walk_event_windows(window, fixture.server, hostile_text, now, [&](const QString& page) {
            // A place found is not rested on: Qt's layout of the tables would hold the
            // test for minutes, at a depth of 5 000 it crashes.
            QStringList found = testsupport::rich_outside_texts(marker);
            if (found.isEmpty()) {
                for (QWidget* top : QApplication::topLevelWidgets()) {
                    if (top->isVisible())
                        rested += testsupport::rest_on_everything(top);
                }
                found = testsupport::rich_outside_texts(marker);
            }
            if (!found.isEmpty())
                places << page + QStringLiteral(": ") + found.join(QStringLiteral("; "));
        });
        QVERIFY(!QTest::currentTestFailed());
        qInfo().noquote() << QStringLiteral("rested on %1 places").arg(rested);
        QVERIFY2(places.isEmpty(), qPrintable(places.join(QStringLiteral("\n"))));
        QVERIFY(rested > 100);
    }
};


// The same windows over a server whose every name and text is 1 000 characters with
// no room to break: no window grows past the screen, and what a name pushes is cut
// as the tree cuts it ("…", the whole name in the tool tip).
class main_window_long_names_test : public QObject
{
    Q_OBJECT

    server_fixture fixture;
    qint64 now = 0;

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        // The event service hears of the server as it signs in, and opens its stream.
        db::events::manager::instance();
        now = QDateTime::currentSecsSinceEpoch();
        QVERIFY2(fixture.start(event_data(outside_data(long_name), long_name, now)), qPrintable(fixture.error));
        sign_in(fixture, long_name);
    }

    void cleanupTestCase() { mainwindowtest::clear_registry(); }

    // A door call from the camera of a 1 000-character name (before the main window,
    // whose end lets the servers go): the call window stays on
    // the screen, the name cut to the window with the whole of it in its tool tip.
    void call_window_fits()
    {
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        IncomingCallWidget window;
        window.set_caller(common::camera::ident(QString(), 3));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
        }
        auto* caller = window.findChild<QLabel*>(QStringLiteral("caller_label"));
        QVERIFY(caller);
        QVERIFY(caller->toolTip().contains(QString(10, QChar(0x0448))) || caller->text().contains(QString(10, QChar(0x0448))));
        const int least = window.minimumSizeHint().expandedTo(window.minimumSize()).width();
        qInfo().noquote() << QStringLiteral("call window: %1 px wide, at least %2 px (screen %3)")
                                 .arg(window.frameGeometry().width())
                                 .arg(least)
                                 .arg(area.width());
        QVERIFY2(least <= area.width(), qPrintable(QString::number(least)));
        QStringList faults;
        for (const testsupport::cut_text& cut : testsupport::cut_texts_of_all_windows())
            faults << QStringLiteral("%1 \"%2…\" needs %3 px, has %4").arg(cut.widget, cut.text.left(12)).arg(cut.needs).arg(cut.has);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        window.close();
    }

    void long_names_are_cut()
    {
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        MainWindow window;
        window.setGeometry(area);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QStringList survey;
        QStringList faults;
        const auto measure = [&](const QString& page) {
            for (int i = 0; i < 5; ++i) {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                QCoreApplication::processEvents();
            }
            const auto least_width = [&window] {
                for (int i = 0; i < 5; ++i) {
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                    QCoreApplication::processEvents();
                }
                return window.minimumSizeHint().expandedTo(window.minimumSize()).width();
            };
            QToolTip::hideText();
            QTRY_VERIFY(!QToolTip::isVisible());
            const int least = least_width();
            // The section's name in the window's title bar (a view's, a camera's, an alarm
            // screen's) is elided within its greatest width: what it adds to the window's
            // least width over a short name stays within that.
            auto* section = window.findChild<VElidedButton*>(QStringLiteral("section_name_btn"));
            const QString name = section ? section->text().trimmed() : QString();
            if (name.contains(QString(10, QChar(0x0448)))) {
                window.topPanel()->setSectionName(name.left(5));
                const int with_short = least_width();
                window.topPanel()->setSectionName(name);
                survey << QStringLiteral("%1: section name of %2 characters: window at least %3 px wide, with a short "
                                         "name %4 px")
                              .arg(page)
                              .arg(name.size())
                              .arg(least_width())
                              .arg(with_short);
                if (least - with_short > VTopPanel::section_name_max_width)
                    faults << survey.last();
            }
            survey << QStringLiteral("%1: window at least %2 px wide (screen %3)").arg(page).arg(least).arg(area.width());
            if (least > area.width())
                faults << survey.last();
            // A button that paints its text elided (the cells' camera names) passes when it
            // fits and its tool tip holds the whole name.
            QStringList elided;
            for (QWidget* top : QApplication::topLevelWidgets()) {
                for (VElidedButton* button : top->findChildren<VElidedButton*>()) {
                    if (!button->isVisible() || button->shownText() == button->text())
                        continue;
                    const QString tip =
                        testsupport::read_as(testsupport::rest_mouse(button, button->rect().center()));
                    if (tip.startsWith(button->text().trimmed())
                        && button->fontMetrics().horizontalAdvance(button->shownText()) <= button->width())
                        elided << button->text();
                    else
                        faults << QStringLiteral("%1: %2 \"%3…\" cut without its tool tip")
                                      .arg(page, testsupport::widget_place(button), button->text().left(12));
                }
            }
            // The tips the test rested on are no window of the program.
            QToolTip::hideText();
            QTRY_VERIFY(!QToolTip::isVisible());
            for (const testsupport::cut_text& cut : testsupport::cut_texts_of_all_windows()) {
                if (elided.contains(cut.text))
                    continue;
                if (cut.text.contains(QString(10, QChar(0x0448))) || cut.widget.contains(QLatin1String("past the")))
                    faults << QStringLiteral("%1: %2 \"%3…\" needs %4 px, has %5")
                                  .arg(page, cut.widget, cut.text.left(12))
                                  .arg(cut.needs)
                                  .arg(cut.has);
            }
        };
        measure(QStringLiteral("start"));
        window.activate_tag(contenttest::tag(node_tag::monitoring, 0));
        QTest::qWait(100);
        measure(QStringLiteral("monitoring"));
        walk_event_windows(window, fixture.server, long_name, now, measure);
        QVERIFY(!QTest::currentTestFailed());
        // The downloads list with a clip of a long name the server refused.
        const QUuid clip = downloads::manager::instance()->start_download(
            QUrl(fixture.server.address() + QStringLiteral("/files/") + long_name(QStringLiteral("clip")).left(200)
                 + QStringLiteral(".mp4")),
            QString(), false, true, false);
        QVERIFY(!clip.isNull());
        QTRY_COMPARE_WITH_TIMEOUT(downloads::manager::instance()->get_record(clip).status,
                                  downloads::manager::record_status::error, testsupport::event_deadline_ms);
        window.p_top_panel_open_download_manager();
        QTRY_VERIFY_WITH_TIMEOUT(window.sections()->currentWidget() == reinterpret_cast<QWidget*>(window.downloadsPage()),
                                 testsupport::event_deadline_ms);
        measure(QStringLiteral("downloads"));
        downloads::manager::instance()->cancel(clip, true);
        qInfo().noquote() << survey.join(QLatin1Char('\n'));
        faults.removeDuplicates();
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }
};

VELUNAR_TEST(main_window_hostile_events_test)
VELUNAR_TEST(main_window_long_names_test)
#include "test_main_window_hostile_events.moc"
