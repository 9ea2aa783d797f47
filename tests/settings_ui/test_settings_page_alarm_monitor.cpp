// The alarm screens page against the test server's event stream: the screens' list
// and the controls of the shown one, switching between screens, the screen a run
// names, the sound, the priority tree (search, widths) and the filters of cameras
// the tree does not list, which a save keeps.
#include "core/logs/record.h"
#include "pages_fixture.h"

#include "core/utils/desktop.h"
#include "db/events/manager.h"
#include "db/servers.h"
#include "settings/manager.h"
#include "settings/user_settings.h"
#include "settings_ui/pages/VSettingsPageAlarmMonitor.h"
#include "support/dialog_scope.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtTest/QtTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeView>

using settings::pages::VSettingsPageAlarmMonitor;
using event_filter = common::alarm_monitor::event_filter;
using pagestest::control;

namespace {

common::alarm_monitor screen(int id, const QString& name)
{
    common::alarm_monitor s;
    s.id = id;
    s.name = name;
    s.grid_side = 2;
    s.display_time = 30;
    s.valid_time = 60;
    s.sound.enabled = false;
    return s;
}

event_filter filter_of(const QString& server, uint camera, int subject, bool enabled, int priority)
{
    event_filter f;
    f.camera = common::camera::ident(server, camera);
    f.subject = subject;
    f.enabled = enabled;
    f.priority = priority;
    return f;
}

QJsonArray json_of(const QList<event_filter>& filters)
{
    QJsonArray out;
    for (const event_filter& f : filters)
        out.append(f.write());
    return out;
}

} // namespace

class alarm_monitor_page_test : public QObject
{
    Q_OBJECT

    testsupport::temp_dir dir;
    testsupport::test_server server;
    QStringList played;
    utils::desktop_calls previous;
    settings::manager* manager = nullptr;

    void set_current(const QList<common::alarm_monitor>& screens)
    {
        settings::user_settings next = manager->user_settings();
        next.alarm_monitors = screens;
        QVERIFY(manager->set_user_settings(manager->current_account(), next));
    }

private slots:
    void initTestCase()
    {
        manager = settings::manager::instance();
        manager->set_current_account(settings::account(QStringLiteral("127.0.0.1:1"), QStringLiteral("op"), QString()));
        const QJsonArray users{QJsonObject{{"Login", "op"}, {"Password", "p"}, {"UserID", 7},
                                           {"Settings", QJsonObject{{"EventSourceAddress", "self"}}}}};
        QVERIFY(dir.write("users.json", QJsonDocument(users).toJson()));
        QVERIFY(dir.write("cameras.json", R"([{"CameraID": 1, "Name": "Вход главный"}, {"CameraID": 2, "Name": "Склад"}])"));
        QVERIFY(dir.write("event_subjects.json", R"([{"ID": 100, "Name": "Тревога", "CameraIDs": [1, 2]},
                                                     {"ID": 101, "Name": "Дым", "CameraIDs": [2]}])"));
        QVERIFY2(server.start(dir.path()), qPrintable(server.error_text()));
        db::events::manager::instance();
        QString error;
        QVERIFY2(db::servers::instance()->add(QString(), server.address(), QStringLiteral("op"), QStringLiteral("p"),
                                              error, {}, {}, 5000),
                 qPrintable(error));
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

    void form()
    {
        VSettingsPageAlarmMonitor page;
        QVERIFY(page.page_available());
        auto* instance = control<QComboBox>(page, "instance");
        QCOMPARE(instance->maximumWidth(), 330);
        QCOMPARE(instance->accessibleName(), QStringLiteral("Тревожный монитор"));
        QCOMPARE(control<QLabel>(page, "grid_l")->text(), QStringLiteral("Размер сетки:"));
        QCOMPARE(control<QLabel>(page, "queue_time_l")->text(), QStringLiteral("Время актуальности событий в очереди:"));
        QCOMPARE(control<QLabel>(page, "display_time_l")->text(), QStringLiteral("Время отображения камеры на экране:"));
        QCOMPARE(control<QComboBox>(page, "queue_time")->accessibleName(),
                 QStringLiteral("Время удержания события в очереди"));
        QCOMPARE(control<QComboBox>(page, "display_time")->accessibleName(), QStringLiteral("Время отображения события"));
        QCOMPARE(control<QCheckBox>(page, "enable_sound")->text(), QStringLiteral("Звуковое уведомление"));
        QCOMPARE(control<QCheckBox>(page, "enable_sound")->accessibleName(), QStringLiteral("Звуковое оповещение"));
        QCOMPARE(control<QPushButton>(page, "select_sound")->text(), QStringLiteral("Обзор…"));
        QCOMPARE(control<QLabel>(page, "l1")->text(), QStringLiteral("События"));
        QCOMPARE(control<QLabel>(page, "l2")->text(), QStringLiteral("Приоритет"));
        // The sound's controls are off until a screen with sound is shown.
        QVERIFY(!control<QCheckBox>(page, "enable_sound")->isChecked());
        for (const char* name : {"play_sound", "select_sound", "sound"})
            QVERIFY2(!control<QWidget>(page, name)->isEnabled(), name);
        QTreeView* tree = page.tree();
        QCOMPARE(tree->selectionMode(), QAbstractItemView::NoSelection);
        QCOMPARE(tree->editTriggers(), QAbstractItemView::NoEditTriggers);
        QVERIFY(tree->uniformRowHeights());

        page.load(settings::user_settings());
        QCOMPARE(instance->count(), 0);
    }

    // Without screens: disabled with its hint; a save writes the empty list.
    void without_screens()
    {
        set_current({});
        VSettingsPageAlarmMonitor page;
        QVERIFY(!page.page_enabled());
        QCOMPARE(page.page_hint(), QStringLiteral("Создайте тревожные экраны в боковой панели"));
        page.load(manager->user_settings());
        settings::user_settings record;
        record.alarm_monitors << screen(1, QStringLiteral("удалённый"));
        page.save(record);
        QVERIFY(record.alarm_monitors.isEmpty());
        QCOMPARE(page.selected_monitor(), -1);

        set_current({screen(1, QStringLiteral("Экран"))});
        QVERIFY(page.page_enabled());
        QVERIFY(page.page_hint().isEmpty());
        set_current({});
    }

    void choices()
    {
        VSettingsPageAlarmMonitor page;
        settings::user_settings record;
        common::alarm_monitor hour = screen(1, QStringLiteral("Час"));
        hour.valid_time = 3600;
        hour.display_time = 45;
        hour.grid_side = 3;
        record.alarm_monitors << hour;
        page.load(record);
        auto* queue = control<QComboBox>(page, "queue_time");
        QCOMPARE(queue->count(), 7);
        QCOMPARE(queue->itemText(6), QStringLiteral("1 час"));
        QCOMPARE(queue->currentText(), QStringLiteral("1 час"));
        QCOMPARE(control<QComboBox>(page, "display_time")->count(), 6);
        QCOMPARE(control<QComboBox>(page, "display_time")->currentText(), QStringLiteral("45 секунд"));
        QCOMPARE(control<QComboBox>(page, "grid")->currentText(), QStringLiteral("3 × 3"));
        page.save(record);
        QCOMPARE(record.alarm_monitors.at(0).valid_time, 3600);
        QCOMPARE(record.alarm_monitors.at(0).grid_side, 3);
    }

    // Edits of two screens in one run are both stored; other fields stay.
    void two_screens()
    {
        VSettingsPageAlarmMonitor page;
        settings::user_settings record;
        common::alarm_monitor first = screen(3, QStringLiteral("Первый"));
        common::alarm_monitor second = screen(8, QStringLiteral("Второй"));
        second.display_time = 15;
        record.alarm_monitors << first << second;
        page.resize(600, 400);
        page.show();
        page.load(record);
        auto* instance = control<QComboBox>(page, "instance");
        QCOMPARE(instance->count(), 2);
        QCOMPARE(instance->itemText(1), QStringLiteral("Второй"));
        auto* grid = control<QComboBox>(page, "grid");
        QCOMPARE(grid->currentText(), QStringLiteral("2 × 2"));
        grid->setCurrentIndex(grid->findText(QStringLiteral("3 × 3")));

        instance->setCurrentIndex(1);
        page.on_instance_activated(1);
        QCOMPARE(page.selected_monitor(), 8);
        QCOMPARE(grid->currentText(), QStringLiteral("2 × 2"));
        QCOMPARE(control<QComboBox>(page, "display_time")->currentText(), QStringLiteral("15 секунд"));
        control<QCheckBox>(page, "enable_sound")->setChecked(true);
        QVERIFY(control<QLineEdit>(page, "sound")->isEnabled());
        control<QLineEdit>(page, "sound")->setText(QStringLiteral("/srv/siren.wav"));

        settings::user_settings saved;
        page.save(saved);
        QCOMPARE(saved.alarm_monitors.size(), 2);
        common::alarm_monitor expected_first = first;
        expected_first.grid_side = 3;
        expected_first.filter = saved.alarm_monitors.at(0).filter;
        QCOMPARE(saved.alarm_monitors.at(0).write(), expected_first.write());
        common::alarm_monitor expected_second = second;
        expected_second.sound.enabled = true;
        expected_second.sound.file = QStringLiteral("/srv/siren.wav");
        expected_second.filter = saved.alarm_monitors.at(1).filter;
        QCOMPARE(saved.alarm_monitors.at(1).write(), expected_second.write());
    }

    // A run's screen id shows that screen first; an unknown one is logged and the
    // shown screen stays.
    void screen_of_a_run()
    {
        const QList<common::alarm_monitor> screens{screen(3, QStringLiteral("Первый")),
                                                   screen(8, QStringLiteral("Второй"))};
        set_current(screens);
        VSettingsPageAlarmMonitor page;
        page.load(manager->user_settings());
        page.page_opened(0, QVariant(8));
        QCOMPARE(page.selected_monitor(), 8);
        QCOMPARE(control<QComboBox>(page, "instance")->currentIndex(), 1);
        page.page_opened(3, QVariant(3));
        QCOMPARE(page.selected_monitor(), 8);

        page.load(manager->user_settings());
        const qint64 mark = testsupport::journal_mark();
        page.page_opened(0, QVariant(42));
        QCOMPARE(page.selected_monitor(), 3);
        QCOMPARE(control<QComboBox>(page, "instance")->currentIndex(), 0);
        bool logged = false;
        for (const logs::record& r : testsupport::journal_records_since(mark, logs::category::core))
            logged = logged || r.lines.join('\n') == QStringLiteral("Alarm monitor 42 not found");
        QVERIFY(logged);
        set_current({});
    }

    void sound()
    {
        VSettingsPageAlarmMonitor page;
        settings::user_settings record;
        common::alarm_monitor s = screen(1, QStringLiteral("Экран"));
        s.sound.enabled = true;
        s.sound.file = QStringLiteral("/srv/bell.wav");
        record.alarm_monitors << s;
        page.load(record);
        auto* path = control<QLineEdit>(page, "sound");
        QVERIFY(path->isEnabled());
        QCOMPARE(path->text(), QStringLiteral("/srv/bell.wav"));

        QString answer = QStringLiteral("/srv/gong.wav");
        QStringList asked;
        widgets::dialog_runners runners;
        runners.open_path = [&](QWidget*, const QString& caption, const QString& start, const QString& filter) {
            asked << caption << start << filter;
            return answer;
        };
        testsupport::dialog_scope scope(runners);
        control<QPushButton>(page, "select_sound")->click();
        QCOMPARE(asked, (QStringList{"Выбор файла", "/srv/bell.wav", "Звуковые файлы WAVE (*.wav)"}));
        QCOMPARE(path->text(), QStringLiteral("/srv/gong.wav"));
        // Cancelled: the file stays.
        answer.clear();
        control<QPushButton>(page, "select_sound")->click();
        QCOMPARE(path->text(), QStringLiteral("/srv/gong.wav"));

        played.clear();
        control<QToolButton>(page, "play_sound")->click();
        path->clear();
        control<QToolButton>(page, "play_sound")->click();
        QCOMPARE(played, (QStringList{"/srv/gong.wav", ":sounds/alarm.wav"}));

        control<QCheckBox>(page, "enable_sound")->setChecked(false);
        for (const char* name : {"play_sound", "select_sound", "sound"})
            QVERIFY2(!control<QWidget>(page, name)->isEnabled(), name);
    }

    void tree_search_and_widths()
    {
        VSettingsPageAlarmMonitor page;
        settings::user_settings record;
        record.alarm_monitors << screen(1, QStringLiteral("Экран"));
        page.load(record);
        const QAbstractItemModel* model = page.tree()->model();
        QCOMPARE(pagestest::tree_rows(model), (QStringList{"Тревога", "  Вход главный", "  Склад", "Дым", "  Склад"}));
        page.on_filter_search_searching(QStringLiteral("СКЛ"));
        QCOMPARE(pagestest::tree_rows(model), (QStringList{"Тревога", "  Склад", "Дым", "  Склад"}));
        page.on_filter_search_searching(QString());

        page.resize(600, 400);
        page.show();
        QHeaderView* header = page.tree()->header();
        QCOMPARE((QList<int>{header->sectionSize(0), header->sectionSize(1), header->sectionSize(2),
                             header->sectionSize(3)}),
                 (QList<int>{435, 50, 50, 50}));
    }

    // A save, even one the page never showed for, keeps the screen's filters of
    // cameras and subjects the tree has no row for, after the tree's own.
    void filters_without_rows_survive()
    {
        VSettingsPageAlarmMonitor page;
        settings::user_settings record;
        common::alarm_monitor s = screen(1, QStringLiteral("Экран"));
        const event_filter shown = filter_of(QString(), 1, 100, false, 1);
        const event_filter other_server = filter_of(QStringLiteral("gone-server"), 1, 100, true, 0);
        const event_filter unlisted_subject = filter_of(QString(), 2, 999, true, 2);
        s.filter = {other_server, shown, unlisted_subject};
        record.alarm_monitors << s;
        page.load(record);
        page.save(record);
        const QList<event_filter> saved = record.alarm_monitors.at(0).filter;
        QCOMPARE(saved.size(), 5);
        QCOMPARE(json_of(saved.mid(3)), json_of({other_server, unlisted_subject}));
        QCOMPARE(saved.at(0).camera, shown.camera);
        QCOMPARE(saved.at(0).subject, 100);
        QVERIFY(!saved.at(0).enabled);

        page.load(record);
        page.save(record);
        QCOMPARE(json_of(record.alarm_monitors.at(0).filter), json_of(saved));
    }
};

VELUNAR_TEST(alarm_monitor_page_test)
#include "test_settings_page_alarm_monitor.moc"
