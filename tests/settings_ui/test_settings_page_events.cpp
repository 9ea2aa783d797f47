// The events page against the test server: with the server's own event stream (the
// rule tree, its search and widths, the display time, the sound and its dialog, the
// rules kept for cameras the tree does not list) and without one (the page is not
// listed and the stored rules stay).
#include "pages_fixture.h"

#include "core/utils/desktop.h"
#include "db/events/manager.h"
#include "db/servers.h"
#include "events/camera_events_proxy.h"
#include "settings/manager.h"
#include "settings/user_settings.h"
#include "settings_ui/pages/VSettingsPageEvents.h"
#include "support/dialog_scope.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtTest/QtTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeView>

using settings::pages::VSettingsPageEvents;
using settings::structures::event_notification;

namespace {

// Cameras 1 "Вход главный" and 2 "Склад"; subjects 100 "Тревога" (both) and
// 101 "Дым" (camera 2); user "op" / "p", with the server's own event stream or not.
bool start_server(testsupport::temp_dir& dir, testsupport::test_server& server, bool stream, QString& error)
{
    const QJsonObject user_settings{{"EventSourceAddress", stream ? "self" : ""}};
    const QJsonArray users{QJsonObject{{"Login", "op"}, {"Password", "p"}, {"UserID", 7}, {"Settings", user_settings}}};
    const bool written =
        dir.write("users.json", QJsonDocument(users).toJson())
        && dir.write("cameras.json", R"([{"CameraID": 1, "Name": "Вход главный"}, {"CameraID": 2, "Name": "Склад"}])")
        && dir.write("event_subjects.json", R"([{"ID": 100, "Name": "Тревога", "CameraIDs": [1, 2]},
                                                {"ID": 101, "Name": "Дым", "CameraIDs": [2]}])");
    if (!written || !server.start(dir.path())) {
        error = server.error_text();
        return false;
    }
    // The event manager follows the servers added after it.
    db::events::manager::instance();
    if (!db::servers::instance()->add(QString(), server.address(), QStringLiteral("op"), QStringLiteral("p"), error,
                                      {}, {}, 5000))
        return false;
    return true;
}

event_notification rule(const QString& server, uint camera, int subject, bool sound, bool popup)
{
    event_notification r;
    r.camera = common::camera::ident(server, camera);
    r.subject = subject;
    r.enabled = true;
    r.journal = true;
    r.sound = sound;
    r.popup = popup;
    return r;
}

QJsonArray json_of(const QList<event_notification>& rules)
{
    QJsonArray out;
    for (const event_notification& r : rules)
        out.append(r.write());
    return out;
}

} // namespace

class events_page_test : public QObject
{
    Q_OBJECT

    testsupport::temp_dir dir;
    testsupport::test_server server;
    QStringList played;
    utils::desktop_calls previous;

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(start_server(dir, server, true, error), qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(db::events::manager::instance()->is_sse_allowed(), testsupport::event_deadline_ms);
        utils::desktop_calls calls;
        calls.play_sound = [this](const QString& path) { played << path; };
        previous = utils::set_desktop_calls(calls);
    }

    void cleanupTestCase()
    {
        utils::set_desktop_calls(previous);
        db::servers::instance()->remove(QString());
    }

    void form_and_tree()
    {
        VSettingsPageEvents page;
        QVERIFY(page.page_available());
        QCOMPARE(page.findChild<QLabel*>("popup_display_time_l")->text(),
                 QStringLiteral("Время отображения всплывающих уведомлений:"));
        QCOMPARE(page.findChild<QLineEdit*>("sound_notification")->placeholderText(),
                 QStringLiteral("Выберите файл для звуковых уведомлений"));
        QCOMPARE(page.findChild<QPushButton*>("sound_notification_select_btn")->text(), QStringLiteral("Обзор…"));
        QCOMPARE(page.findChild<QLabel*>("notifications_header_l1")->text(), QStringLiteral("События"));
        QCOMPARE(page.findChild<QLabel*>("notifications_header_l2")->text(), QStringLiteral("Уведомление"));
        QTreeView* tree = page.tree();
        QCOMPARE(tree->selectionMode(), QAbstractItemView::NoSelection);
        QCOMPARE(tree->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(tree->frameShape(), QFrame::NoFrame);
        QVERIFY(tree->uniformRowHeights());

        page.load(settings::user_settings());
        QCOMPARE(pagestest::tree_rows(tree->model()),
                 (QStringList{"Тревога", "  Вход главный", "  Склад", "Дым", "  Склад"}));

        page.resize(600, 400);
        page.show();
        QHeaderView* header = tree->header();
        QCOMPARE((QList<int>{header->sectionSize(0), header->sectionSize(1), header->sectionSize(2),
                             header->sectionSize(3)}),
                 (QList<int>{435, 50, 50, 50}));
    }

    void search()
    {
        VSettingsPageEvents page;
        page.load(settings::user_settings());
        const QAbstractItemModel* model = page.tree()->model();
        page.on_search_searching(QStringLiteral("СКЛ"));
        QCOMPARE(pagestest::tree_rows(model), (QStringList{"Тревога", "  Склад", "Дым", "  Склад"}));
        page.on_search_searching(QString());
        QCOMPARE(pagestest::tree_rows(model), (QStringList{"Тревога", "  Вход главный", "  Склад", "Дым", "  Склад"}));
    }

    void display_time_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("saved");
        QTest::newRow("45") << 45 << "45 секунд" << 45;
        QTest::newRow("25 is not offered") << 25 << "10 секунд" << 10;
    }

    void display_time()
    {
        QFETCH(int, stored);
        QFETCH(QString, shown);
        QFETCH(int, saved);
        VSettingsPageEvents page;
        settings::user_settings record;
        record.events.notifications.display_time = stored;
        page.load(record);
        auto* box = page.findChild<QComboBox*>("popup_display_time");
        QCOMPARE(box->count(), 6);
        QCOMPARE(box->currentText(), shown);
        page.save(record);
        QCOMPARE(record.events.notifications.display_time, saved);
    }

    // The tree's rules, then the stored ones it has no row for, in stored order.
    void rules_without_rows_survive()
    {
        VSettingsPageEvents page;
        settings::user_settings record;
        const event_notification shown = rule(QString(), 1, 100, true, false);
        const event_notification other_server = rule(QStringLiteral("gone-server"), 1, 100, true, true);
        const event_notification unlisted_subject = rule(QString(), 2, 999, false, true);
        record.events.notifications.filter = {other_server, shown, unlisted_subject};
        page.load(record);
        page.save(record);
        const QList<event_notification> saved = record.events.notifications.filter;
        QCOMPARE(saved.size(), 5);
        QCOMPARE(json_of(saved.mid(3)), json_of({other_server, unlisted_subject}));
        QCOMPARE(saved.at(0).camera, shown.camera);
        QCOMPARE(saved.at(0).subject, 100);
        QVERIFY(saved.at(0).sound);
        QVERIFY(!saved.at(0).popup);

        // Saved again, nothing doubles.
        page.load(record);
        page.save(record);
        QCOMPARE(json_of(record.events.notifications.filter), json_of(saved));
    }

    void sound()
    {
        VSettingsPageEvents page;
        settings::user_settings record;
        record.events.notifications.sound = QStringLiteral("/srv/bell.wav");
        page.load(record);
        auto* path = page.findChild<QLineEdit*>("sound_notification");
        QCOMPARE(path->text(), QStringLiteral("/srv/bell.wav"));

        QString answer = QStringLiteral("/srv/gong.wav");
        QStringList asked;
        widgets::dialog_runners runners;
        runners.open_path = [&](QWidget*, const QString& caption, const QString& start, const QString& filter) {
            asked << caption << start << filter;
            return answer;
        };
        testsupport::dialog_scope scope(runners);
        page.findChild<QPushButton*>("sound_notification_select_btn")->click();
        QCOMPARE(asked, (QStringList{"Выбор файла", "/srv/bell.wav", "Звуковые файлы WAVE (*.wav)"}));
        QCOMPARE(path->text(), QStringLiteral("/srv/gong.wav"));
        answer.clear();
        page.findChild<QPushButton*>("sound_notification_select_btn")->click();
        QCOMPARE(path->text(), QStringLiteral("/srv/gong.wav"));

        played.clear();
        page.findChild<QToolButton*>("sound_notification_play_btn")->click();
        path->clear();
        page.findChild<QToolButton*>("sound_notification_play_btn")->click();
        QCOMPARE(played, (QStringList{"/srv/gong.wav", ":sounds/alarm.wav"}));
        path->setText(QStringLiteral(" typed.wav"));
        page.save(record);
        QCOMPARE(record.events.notifications.sound, QStringLiteral(" typed.wav"));
    }
};

class events_page_without_stream_test : public QObject
{
    Q_OBJECT

    testsupport::temp_dir dir;
    testsupport::test_server server;

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(start_server(dir, server, false, error), qPrintable(error));
    }

    void cleanupTestCase() { db::servers::instance()->remove(QString()); }

    void stored_rules_stay()
    {
        QVERIFY(!db::events::manager::instance()->is_sse_allowed());
        VSettingsPageEvents page;
        QVERIFY(!page.page_available());
        settings::user_settings record;
        record.events.notifications.filter = {rule(QString(), 1, 100, false, false), rule(QString(), 2, 101, true, true)};
        record.events.notifications.display_time = 60;
        page.load(record);
        page.findChild<QComboBox*>("popup_display_time")->setCurrentIndex(1);
        page.findChild<QLineEdit*>("sound_notification")->setText(QStringLiteral("/srv/a.wav"));
        settings::user_settings out = record;
        page.save(out);
        QCOMPARE(out.events.notifications.display_time, 15);
        QCOMPARE(out.events.notifications.sound, QStringLiteral("/srv/a.wav"));
        QCOMPARE(json_of(out.events.notifications.filter), json_of(record.events.notifications.filter));
    }
};

VELUNAR_TEST(events_page_test)
VELUNAR_TEST(events_page_without_stream_test)

#include "test_settings_page_events.moc"
