#include "../app/startup/modal_answers.h"
#include "common/view.h"
#include "core/utils/manual_clock.h"
#include "db/servers.h"
#include "displays/VProfileEditDialog.h"
#include "displays/VScheduleTimeline.h"
#include "displays/manager.h"
#include "menu_entries.h"
#include "profile_settings.h"
#include "settings/structures/constants.h"
#include "settings/user_settings.h"
#include "support/dialog_scope.h"

#include <QtGui/QResizeEvent>
#include <QtTest/QtTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLayout>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QTimeEdit>
#include <QtWidgets/QTreeView>

using settings::structures::assignment;
using settings::structures::content_spec;
using settings::structures::monitor_target;
using settings::structures::profile;
using settings::structures::schedule_rule;
namespace kind = settings::structures::content_kind;

namespace {

using testsupport::menu_action;

const QDateTime monday_noon(QDate(2024, 1, 1), QTime(12, 0));

assignment make_assignment(const monitor_target& target, const content_spec& content,
                           const QString& placement = QStringLiteral("maximized"))
{
    assignment a;
    a.target_monitor = target;
    a.content = content;
    a.placement = placement;
    return a;
}

// The settings, monitors and clock of one editor; menus answered by `choose`.
struct editor_fixture {
    profile_settings settings;
    utils::manual_clock clock{monday_noon};
    testsupport::temp_dir no_edid;
    std::unique_ptr<displays::manager> monitors;
    std::unique_ptr<db::servers> servers;
    QList<QStringList> menus;
    // Picks the action of a menu by text ("Карта/Склад" goes into a submenu); empty: none.
    QString choose;
    std::unique_ptr<testsupport::dialog_scope> answered;

    bool start()
    {
        if (!settings.start())
            return false;
        monitors = std::make_unique<displays::manager>(displays::edid_source(no_edid.path(), false), &clock);
        servers = std::make_unique<db::servers>(settings.manager.get());
        widgets::dialog_runners runners;
        runners.menu = [this](QMenu* menu, const QPoint&) -> QAction* {
            menus << testsupport::menu_texts(menu);
            if (choose.isEmpty())
                return nullptr;
            const QStringList path = choose.split(QLatin1Char('/'));
            const QMenu* current = menu;
            QAction* found = nullptr;
            for (const QString& step : path) {
                found = current ? menu_action(current, step) : nullptr;
                current = found ? found->menu() : nullptr;
            }
            return found;
        };
        answered = std::make_unique<testsupport::dialog_scope>(runners);
        return !monitors->monitors().isEmpty() && !live().value.isEmpty();
    }

    VProfileEditDialog::services services() const
    {
        VProfileEditDialog::services with;
        with.settings = settings.manager.get();
        with.monitors = monitors.get();
        with.servers = servers.get();
        with.clock = const_cast<utils::manual_clock*>(&clock);
        return with;
    }

    monitor_target live() const { return monitors->monitors().first().target(); }
};

template <typename T>
T* part(const VProfileEditDialog& dialog, const QString& name)
{
    return dialog.findChild<T*>(name);
}

QPushButton* row_button(const VProfileEditDialog& dialog, int row, int column)
{
    QTreeView* view = part<QTreeView>(dialog, QStringLiteral("monitors"));
    return qobject_cast<QPushButton*>(view->indexWidget(view->model()->index(row, column)));
}

QPushButton* schedule_button(const VProfileEditDialog& dialog, int row, const QString& tooltip)
{
    QTreeView* view = part<QTreeView>(dialog, QStringLiteral("schedule_view"));
    QWidget* holder = view->indexWidget(view->model()->index(row, 1));
    for (QPushButton* button : holder ? holder->findChildren<QPushButton*>() : QList<QPushButton*>()) {
        if (button->toolTip() == tooltip)
            return button;
    }
    return nullptr;
}

schedule_rule rule_with_id(qint64 id, const QString& start, const QString& end)
{
    schedule_rule rule = make_rule(schedule_rule::custom_days, start, end);
    rule.id = id;
    rule.days = {1};
    return rule;
}

} // namespace

class test_profile_editor : public QObject
{
    Q_OBJECT

private slots:
    void builds_its_window()
    {
        editor_fixture f;
        QVERIFY(f.start());
        VProfileEditDialog dialog(nullptr, f.services());
        QCOMPARE(dialog.objectName(), QStringLiteral("VProfileEditDialog"));
        QCOMPARE(dialog.size(), QSize(800, 700));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Редактирование профиля"));
        dialog.setCreateMode(true);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Создание профиля"));
        QCOMPARE(part<QTreeView>(dialog, QStringLiteral("monitors"))->accessibleName(), QStringLiteral("Список мониторов"));
        // The add-interval button shows a plus of its own, whatever fonts there are.
        QPushButton* add = part<QPushButton>(dialog, QStringLiteral("add_schedule_btn"));
        QCOMPARE(add->toolTip(), QStringLiteral("Добавить интервал расписания для этого профиля"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QImage shot = add->grab().toImage();
        const QPoint centre(shot.width() / 2, shot.height() / 2);
        const auto light = [&](int x, int y) { return qGray(shot.pixel(x, y)) > 160; };
        int across = 0;
        int down = 0;
        for (int d = -7; d <= 7; ++d) {
            across += light(centre.x() + d, centre.y()) || light(centre.x() + d, centre.y() - 1) ? 1 : 0;
            down += light(centre.x(), centre.y() + d) || light(centre.x() - 1, centre.y() + d) ? 1 : 0;
        }
        QVERIFY2(across >= 11 && down >= 11, qPrintable(QStringLiteral("arms of %1 and %2 pixels").arg(across).arg(down)));
        QVERIFY(!light(centre.x() - 6, centre.y() - 6) && !light(centre.x() + 6, centre.y() + 6));
        QCOMPARE(part<QPushButton>(dialog, QStringLiteral("identify_btn"))->size(), QSize(32, 32));
        QVERIFY(!dialog.styleSheet().isEmpty());
    }

    // Live monitors first, then one grey row per absent target with the first of
    // its assignments; removing the assignment removes every one of that target.
    void absent_monitors_as_placeholders()
    {
        editor_fixture f;
        QVERIFY(f.start());
        const monitor_target storage(QStringLiteral("hardware_id"), QStringLiteral("ABC1234"), QStringLiteral("Склад-1"));
        const monitor_target hall(QStringLiteral("system_name"), QStringLiteral("HDMI-9"));
        profile p = make_profile(1, QStringLiteral("Стена"));
        p.assignments << make_assignment(storage, content_spec(kind::events, 0), QStringLiteral("floating_window"))
                      << make_assignment(f.live(), content_spec(kind::monitoring, 0), QStringLiteral("fullscreen"))
                      << make_assignment(storage, content_spec(kind::monitoring, 0), QStringLiteral("fullscreen"))
                      << make_assignment(hall, content_spec(kind::empty, 0));
        VProfileEditDialog dialog(nullptr, f.services());
        dialog.setProfile(p);

        QAbstractItemModel* model = part<QTreeView>(dialog, QStringLiteral("monitors"))->model();
        const int live_rows = f.monitors->monitors().size();
        QCOMPARE(model->rowCount(), live_rows + 2);
        QCOMPARE(model->index(0, 0).data(), QVariant(1));
        QCOMPARE(row_button(dialog, 0, 2)->text(), QStringLiteral("Мониторинг"));
        QCOMPARE(row_button(dialog, 0, 3)->text(), QStringLiteral("Полный экран"));
        QCOMPARE(model->index(live_rows, 0).data().toString(), QStringLiteral("—"));
        QCOMPARE(model->index(live_rows, 1).data().toString(), QStringLiteral("Склад-1 (не подключён)"));
        QCOMPARE(model->index(live_rows, 1).data(Qt::ForegroundRole), QVariant(QColor(QStringLiteral("#777a80"))));
        QCOMPARE(row_button(dialog, live_rows, 2)->text(), QStringLiteral("События"));
        QCOMPARE(row_button(dialog, live_rows, 3)->text(), QStringLiteral("Плавающее окно"));
        QCOMPARE(model->index(live_rows + 1, 1).data().toString(), QStringLiteral("HDMI-9 (не подключён)"));
        QCOMPARE(row_button(dialog, live_rows + 1, 2)->text(), QStringLiteral("Не задано"));
        QCOMPARE(row_button(dialog, live_rows + 1, 3)->text(), QStringLiteral("—"));
        QVERIFY(!row_button(dialog, live_rows + 1, 3)->isEnabled());

        f.choose = QStringLiteral("Удалить назначение");
        row_button(dialog, live_rows, 2)->click();
        QCOMPARE(f.menus.last().mid(0, 2), (QStringList{"Удалить назначение", "-"}));
        QCOMPARE(model->rowCount(), live_rows + 1);
        QCOMPARE(model->index(live_rows, 1).data().toString(), QStringLiteral("HDMI-9 (не подключён)"));
        const profile back = dialog.profile();
        QCOMPARE(back.assignments.size(), 2);
        for (const assignment& a : back.assignments)
            QVERIFY(a.target_monitor.value != QStringLiteral("ABC1234"));
        // A live monitor's menu offers no removal.
        f.choose.clear();
        row_button(dialog, 0, 2)->click();
        QVERIFY(!f.menus.last().contains(QStringLiteral("Удалить назначение")));
    }

    void restore_delay_data()
    {
        QTest::addColumn<bool>("is_default");
        QTest::addColumn<int>("stored");
        QTest::addColumn<QTime>("shown");
        QTest::addColumn<int>("returned");
        QTest::newRow("over a day") << true << 100000 << QTime(23, 59, 59) << 86399;
        QTest::newRow("negative") << true << -5 << QTime(0, 0) << 0;
        QTest::newRow("not default: disabled, kept") << false << 3600 << QTime(1, 0) << 3600;
    }

    void restore_delay()
    {
        QFETCH(bool, is_default);
        QFETCH(int, stored);
        QFETCH(QTime, shown);
        QFETCH(int, returned);
        editor_fixture f;
        QVERIFY(f.start());
        VProfileEditDialog dialog(nullptr, f.services());
        dialog.setProfile(make_profile(1, QStringLiteral("Стена"), is_default, stored));
        auto* input = part<QTimeEdit>(dialog, QStringLiteral("restore_input"));
        QCOMPARE(input->time(), shown);
        QCOMPARE(input->isEnabled(), is_default);
        QCOMPARE(part<QLabel>(dialog, QStringLiteral("restore_label"))->isEnabled(), is_default);
        QCOMPARE(dialog.profile().restore_timeout_sec, returned);
        QCOMPARE(dialog.profile().is_default, is_default);
        part<QCheckBox>(dialog, QStringLiteral("default_profile"))->setChecked(!is_default);
        QCOMPARE(input->isEnabled(), !is_default);
    }

    // A full-screen view changed to a map becomes maximised; full screen is offered
    // only where the content allows it.
    void contents_and_window_states()
    {
        editor_fixture f;
        QVERIFY(f.start());
        settings::user_settings next = f.settings.manager->user_settings().deep_copy();
        auto map = std::make_shared<common::view>();
        map->id = 5;
        map->name = QStringLiteral("Склад");
        map->view_type = 2;
        next.maps.list << map;
        QVERIFY(f.settings.manager->set_user_settings(f.settings.manager->current_account(), next));

        profile p = make_profile(1, QStringLiteral("Стена"));
        p.assignments << make_assignment(f.live(), content_spec(kind::monitoring, 0), QStringLiteral("fullscreen"));
        VProfileEditDialog dialog(nullptr, f.services());
        dialog.setProfile(p);
        QCOMPARE(row_button(dialog, 0, 3)->text(), QStringLiteral("Полный экран"));
        row_button(dialog, 0, 3)->click();
        QCOMPARE(f.menus.last(), (QStringList{"Плавающее окно", "Развернутое", "Полный экран"}));

        f.choose = QStringLiteral("Карта/Склад");
        row_button(dialog, 0, 2)->click();
        QCOMPARE(row_button(dialog, 0, 2)->text(), QStringLiteral("Карта: Склад"));
        QCOMPARE(row_button(dialog, 0, 3)->text(), QStringLiteral("Развернутое"));
        QCOMPARE(dialog.profile().assignments.first().content, content_spec(kind::map, 5));
        QCOMPARE(dialog.profile().assignments.first().placement, QStringLiteral("maximized"));
        f.choose = QStringLiteral("Плавающее окно");
        row_button(dialog, 0, 3)->click();
        QCOMPARE(f.menus.last(), (QStringList{"Плавающее окно", "Развернутое"}));
        QCOMPARE(row_button(dialog, 0, 3)->text(), QStringLiteral("Плавающее окно"));
        QCOMPARE(dialog.profile().assignments.first().placement, QStringLiteral("floating_window"));

        // "Не задано" keeps the assignment, emptied, and the state button goes out.
        f.choose = QStringLiteral("Не задано");
        row_button(dialog, 0, 2)->click();
        QCOMPARE(dialog.profile().assignments.size(), 1);
        QCOMPARE(dialog.profile().assignments.first().content.type, kind::empty);
        QCOMPARE(row_button(dialog, 0, 3)->text(), QStringLiteral("—"));
    }

    void main_window_on_one_monitor_only()
    {
        editor_fixture f;
        QVERIFY(f.start());
        const monitor_target absent(QStringLiteral("system_name"), QStringLiteral("HDMI-9"));
        profile p = make_profile(1, QStringLiteral("Стена"));
        p.assignments << make_assignment(f.live(), content_spec(kind::main_window, 0))
                      << make_assignment(absent, content_spec(kind::events, 0));
        VProfileEditDialog dialog(nullptr, f.services());
        dialog.setProfile(p);
        const int absent_row = f.monitors->monitors().size();
        row_button(dialog, absent_row, 2)->click();
        QVERIFY(!f.menus.last().contains(QStringLiteral("Главное окно")));
        row_button(dialog, 0, 2)->click();
        QCOMPARE(f.menus.last().first(), QStringLiteral("Главное окно"));
    }

    void names()
    {
        editor_fixture f;
        QVERIFY(f.start());
        VProfileEditDialog dialog(nullptr, f.services());
        dialog.setOtherNames({QStringLiteral("Склад")});
        dialog.setProfile(make_profile(1, QStringLiteral("Стена")));
        QPushButton* ok = part<QDialogButtonBox>(dialog, QStringLiteral("buttons"))->button(QDialogButtonBox::Ok);
        auto* warning = part<QLabel>(dialog, QStringLiteral("name_warning"));
        auto* name = part<QLineEdit>(dialog, QStringLiteral("name"));
        QVERIFY(ok->isEnabled());
        QVERIFY(warning->isHidden());
        name->setText(QStringLiteral("  сКЛАД "));
        QVERIFY(!ok->isEnabled());
        QVERIFY(!warning->isHidden());
        QCOMPARE(warning->text(), QStringLiteral("Профиль с таким названием уже есть"));
        name->setText(QStringLiteral("   "));
        QVERIFY(!ok->isEnabled());
        QVERIFY(warning->isHidden());
        name->setText(QStringLiteral("  Склад 2 "));
        QVERIFY(ok->isEnabled());
        QCOMPARE(dialog.profile().name, QStringLiteral("Склад 2"));
    }

    void colours()
    {
        editor_fixture f;
        QVERIFY(f.start());
        VProfileEditDialog dialog(nullptr, f.services());
        profile p = make_profile(1, QStringLiteral("Стена"));
        p.color_index = 2;
        dialog.setProfile(p);
        widgets::dialog_runners runners;
        QList<bool> checked;
        runners.menu = [&](QMenu* menu, const QPoint&) -> QAction* {
            for (QAction* a : menu->actions())
                checked << a->isChecked();
            return menu->actions().value(6);
        };
        const testsupport::dialog_scope scope(runners);
        part<QPushButton>(dialog, QStringLiteral("color_btn"))->click();
        QCOMPARE(checked, (QList<bool>{false, false, true, false, false, false, false, false}));
        QCOMPARE(dialog.profile().color_index, 6);
    }

    // No rules: no timeline and a table of 200 px; an added interval takes the
    // clock's milliseconds, an edited one keeps its id, a removal asks first.
    void schedule_rows()
    {
        editor_fixture f;
        QVERIFY(f.start());
        QWidget owner;
        VProfileEditDialog dialog(&owner, f.services());
        dialog.setProfile(make_profile(1, QStringLiteral("Стена")));
        auto* view = part<QTreeView>(dialog, QStringLiteral("schedule_view"));
        auto* timeline = part<VScheduleTimeline>(dialog, QStringLiteral("timeline"));
        QVERIFY(timeline->isHidden());
        QCOMPARE(view->height(), 200);
        QCOMPARE(view->minimumHeight(), 200);

        {
            startup_test::modal_answers answers({QStringLiteral("button:Сохранить")});
            answers.set_inspector([](QWidget* window) {
                window->findChild<QTimeEdit*>(QStringLiteral("start_time"))->setTime(QTime(9, 0));
            });
            part<QPushButton>(dialog, QStringLiteral("add_schedule_btn"))->click();
            QCOMPARE(answers.seen.size(), 1);
            QCOMPARE(answers.seen.first().title, QStringLiteral("Добавление интервала"));
        }
        QCOMPARE(dialog.profile().schedule.size(), 1);
        const schedule_rule added = dialog.profile().schedule.first();
        QCOMPARE(added.id, monday_noon.toMSecsSinceEpoch());
        QCOMPARE(added.start_time, QTime(9, 0));
        QVERIFY(!timeline->isHidden());
        QCOMPARE(view->model()->index(0, 0).data().toString(), QStringLiteral("Ежедневно, 09:00 – 18:00"));

        {
            startup_test::modal_answers answers({QStringLiteral("button:Сохранить")});
            answers.set_inspector([](QWidget* window) {
                window->findChild<QTimeEdit*>(QStringLiteral("end_time"))->setTime(QTime(20, 0));
            });
            schedule_button(dialog, 0, QStringLiteral("Изменить интервал"))->click();
            QCOMPARE(answers.seen.size(), 1);
            QCOMPARE(answers.seen.first().title, QStringLiteral("Редактирование интервала"));
        }
        QCOMPARE(dialog.profile().schedule.first().id, added.id);
        QCOMPARE(dialog.profile().schedule.first().end_time, QTime(20, 0));

        {
            startup_test::modal_answers answers({QStringLiteral("no")});
            schedule_button(dialog, 0, QStringLiteral("Удалить интервал"))->click();
            QCOMPARE(answers.seen.size(), 1);
            QCOMPARE(answers.seen.first().title, QStringLiteral("Удаление интервала"));
            QCOMPARE(answers.seen.first().text, QStringLiteral("Удалить интервал «Ежедневно, 09:00 – 20:00»?"));
            QCOMPARE(answers.seen.first().icon, int(QMessageBox::Question));
        }
        QCOMPARE(dialog.profile().schedule.size(), 1);
        {
            startup_test::modal_answers answers({QStringLiteral("yes")});
            schedule_button(dialog, 0, QStringLiteral("Удалить интервал"))->click();
        }
        QVERIFY(dialog.profile().schedule.isEmpty());
        QVERIFY(timeline->isHidden());
    }

    // Another profile's overlapping rule keeps the dialog from saving; cancelling adds nothing.
    void refused_interval_adds_nothing()
    {
        editor_fixture f;
        QVERIFY(f.start());
        QWidget owner;
        VProfileEditDialog dialog(&owner, f.services());
        dialog.setOtherSchedules({make_rule(schedule_rule::daily, QStringLiteral("00:00"), QStringLiteral("23:00"))},
                                 {QStringLiteral("Склад")});
        dialog.setProfile(make_profile(1, QStringLiteral("Стена")));
        bool save_enabled = true;
        QString warning;
        {
            startup_test::modal_answers answers({QStringLiteral("button:Отмена")});
            answers.set_inspector([&](QWidget* window) {
                save_enabled = window->findChild<QPushButton*>(QStringLiteral("save_btn"))->isEnabled();
                warning = window->findChild<QLabel*>(QStringLiteral("warning_label"))->text();
            });
            part<QPushButton>(dialog, QStringLiteral("add_schedule_btn"))->click();
        }
        QVERIFY(!save_enabled);
        QCOMPARE(warning, QStringLiteral("Пересекается с профилем «Склад»: Ежедневно, 00:00 – 23:00"));
        QVERIFY(dialog.profile().schedule.isEmpty());
    }

    void timeline_click_selects_the_row()
    {
        editor_fixture f;
        QVERIFY(f.start());
        VProfileEditDialog dialog(nullptr, f.services());
        profile p = make_profile(1, QStringLiteral("Стена"));
        p.schedule << rule_with_id(11, QStringLiteral("08:00"), QStringLiteral("10:00"))
                   << rule_with_id(12, QStringLiteral("14:00"), QStringLiteral("16:00"));
        dialog.setProfile(p);
        auto* timeline = part<VScheduleTimeline>(dialog, QStringLiteral("timeline"));
        auto* view = part<QTreeView>(dialog, QStringLiteral("schedule_view"));
        timeline->resize(600, VScheduleTimeline::fixed_height);
        QImage image(timeline->size(), QImage::Format_ARGB32);
        timeline->render(&image);
        const QList<VScheduleTimeline::hit> hits = timeline->hits();
        QCOMPARE(hits.size(), 2);
        QCOMPARE(hits.at(1).rule_id, qint64(12));
        QTest::mouseClick(timeline, Qt::LeftButton, Qt::NoModifier, hits.at(1).block.center());
        QCOMPARE(view->currentIndex().row(), 1);
        QVERIFY(view->selectionModel()->isRowSelected(1, QModelIndex()));
        QCOMPARE(timeline->highlightedRule(), qint64(12));
        timeline->render(&image);
        QCOMPARE(image.pixelColor(hits.at(1).block.center()), QColor(QStringLiteral("#00bb77")));
        QCOMPARE(image.pixelColor(hits.at(0).block.center()), QColor(QStringLiteral("#0795df")));
        // Selecting a row does the same.
        view->setCurrentIndex(view->model()->index(0, 0));
        QCOMPARE(timeline->highlightedRule(), qint64(11));
    }

    void geometry_stored_also_on_cancel()
    {
        editor_fixture f;
        QVERIFY(f.start());
        QWidget owner;
        owner.resize(1000, 800);
        owner.show();
        VProfileEditDialog dialog(&owner, f.services());
        dialog.setProfile(make_profile(1, QStringLiteral("Стена")));
        QVERIFY(!f.settings.manager->user_settings().ui.geometry.dialogs.contains(QStringLiteral("profile_editor")));
        startup_test::modal_answers answers({QStringLiteral("reject")});
        QCOMPARE(VProfileEditDialog::execWithGeometry(&dialog, &owner), 0);
        QCOMPARE(answers.seen.size(), 1);
        const settings::geometry stored =
            f.settings.manager->user_settings().ui.geometry.dialog_geometry(QStringLiteral("profile_editor"));
        QVERIFY(f.settings.manager->user_settings().ui.geometry.dialogs.contains(QStringLiteral("profile_editor")));
        QVERIFY(stored.rect.isValid());
        QVERIFY(!stored.maximized);
    }

    void content_column_and_capture()
    {
        editor_fixture f;
        QVERIFY(f.start());
        {
            VProfileEditDialog dialog(nullptr, f.services());
            dialog.setProfile(make_profile(1, QStringLiteral("Стена")));
            QVERIFY(!part<QPushButton>(dialog, QStringLiteral("capture_btn"))->isEnabled());
            QWidget* viewport = part<QScrollArea>(dialog, QStringLiteral("scroll"))->viewport();
            viewport->resize(1300, 500);
            QResizeEvent resized(viewport->size(), QSize());
            QCoreApplication::sendEvent(viewport, &resized);
            auto* column = part<QWidget>(dialog, QStringLiteral("scroll_content"))->layout();
            QCOMPARE(column->contentsMargins(), QMargins(130, 0, 130, 0));
            viewport->resize(900, 500);
            QResizeEvent narrower(viewport->size(), QSize());
            QCoreApplication::sendEvent(viewport, &narrower);
            QCOMPARE(column->contentsMargins(), QMargins(0, 0, 0, 0));
        }

        qint64 asked = 0;
        VProfileEditDialog::setLayoutCapture([&asked, &f](qint64 id) {
            asked = id;
            return QList<assignment>{make_assignment(f.live(), content_spec(kind::events, 0))};
        });
        VProfileEditDialog dialog(nullptr, f.services());
        dialog.setProfile(make_profile(9, QStringLiteral("Стена")));
        auto* capture = part<QPushButton>(dialog, QStringLiteral("capture_btn"));
        QVERIFY(capture->isEnabled());
        capture->click();
        VProfileEditDialog::setLayoutCapture({});
        QCOMPARE(asked, qint64(9));
        QCOMPARE(dialog.profile().assignments.size(), 1);
        QCOMPARE(row_button(dialog, 0, 2)->text(), QStringLiteral("События"));
    }
};

QTEST_MAIN(test_profile_editor)
#include "test_profile_editor.moc"
