// The monitors page over the process's settings: the profile list with its icons,
// summaries and strip, the default flag, creating, renaming and deleting through
// their windows, the buttons and menu of the current row, activation of saved
// profiles only, and a save that stores the list only after an edit.
#include "../app/startup/modal_answers.h"
#include "../displays/menu_entries.h"

#include "core/utils/manual_clock.h"
#include "displays/VScheduleTimeline.h"
#include "displays/activator.h"
#include "displays/profile_palette.h"
#include "settings/manager.h"
#include "settings/user_settings.h"
#include "settings_ui/pages/VSettingsPageMonitors.h"
#include "support/dialog_scope.h"
#include "support/test_support.h"

#include <QtGui/QAccessible>
#include <QtTest/QtTest>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

using settings::pages::VSettingsPageMonitors;
using settings::structures::profile;
using settings::structures::schedule_rule;

namespace {

const QDateTime monday_noon(QDate(2024, 1, 1), QTime(12, 0));

profile make(qint64 id, const QString& name, int color, bool is_default = false)
{
    profile p;
    p.id = id;
    p.name = name;
    p.color_index = color;
    p.is_default = is_default;
    p.created_at = 1000;
    p.updated_at = 1000;
    return p;
}

schedule_rule weekdays(const QString& start, const QString& end)
{
    schedule_rule r;
    r.id = 77;
    r.type = schedule_rule::weekdays;
    r.start_time = QTime::fromString(start, QStringLiteral("HH:mm"));
    r.end_time = QTime::fromString(end, QStringLiteral("HH:mm"));
    return r;
}

QList<profile> three(int default_row = 1)
{
    QList<profile> list{make(11, QStringLiteral("Профиль 1"), 0), make(12, QStringLiteral("Профиль 2"), 1),
                        make(13, QStringLiteral("Профиль 3"), 2)};
    if (default_row >= 0)
        list[default_row].is_default = true;
    return list;
}

// Whether the row's icon has the star: something drawn where it stands, right of the colour square.
bool has_star(const QListWidget* list, int row)
{
    const QImage image = list->item(row)->icon().pixmap(QSize(30, 12)).toImage();
    for (int x = 18; x < 30; ++x) {
        for (int y = 0; y < 12; ++y) {
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
        }
    }
    return false;
}

} // namespace

class monitors_page_test : public QObject
{
    Q_OBJECT

    settings::manager* manager = nullptr;
    utils::manual_clock clock{monday_noon};
    std::unique_ptr<VSettingsPageMonitors> page;

    // Stores the profiles as the account's and loads the page from the settings.
    void load(const QList<profile>& profiles)
    {
        settings::user_settings next = manager->user_settings().deep_copy();
        next.displays.profiles = profiles;
        QVERIFY(manager->set_user_settings(manager->current_account(), next));
        page->load(manager->user_settings());
    }

    QListWidget* list() const { return page->findChild<QListWidget*>(QStringLiteral("profiles_list")); }

    // The profile buttons by tooltip prefix: create, edit, rename, delete, default, activate.
    QList<QToolButton*> buttons() const { return page->findChildren<QToolButton*>(QStringLiteral("profile_tool_btn")); }
    QToolButton* button(int n) const { return buttons().value(n); }

    QList<profile> saved_by_page() const
    {
        settings::user_settings copy = manager->user_settings().deep_copy();
        page->save(copy);
        return copy.displays.profiles;
    }

    // The context menu's entries on a row (-1: below the rows), enabled or not;
    // choose: the entry to run.
    QStringList context_menu(int row, const QString& choose = QString(), QStringList* disabled = nullptr)
    {
        QStringList texts;
        widgets::dialog_runners runners;
        runners.menu = [&](QMenu* menu, const QPoint&) -> QAction* {
            texts = testsupport::menu_texts(menu);
            for (QAction* a : menu->actions()) {
                if (disabled && !a->isEnabled())
                    *disabled << a->text();
            }
            return choose.isEmpty() ? nullptr : testsupport::menu_action(menu, choose);
        };
        testsupport::dialog_scope scope(runners);
        const QPoint at = row >= 0 ? list()->visualItemRect(list()->item(row)).center()
                                   : QPoint(10, list()->viewport()->height() - 5);
        emit list()->customContextMenuRequested(at);
        return texts;
    }

private slots:
    void initTestCase()
    {
        manager = settings::manager::instance();
        manager->set_current_account(settings::account(QStringLiteral("127.0.0.1:1"), QStringLiteral("wall"), QString()));
    }

    void init()
    {
        page = std::make_unique<VSettingsPageMonitors>(nullptr, &clock);
        page->resize(600, 500);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    }

    void cleanup() { page.reset(); }

    void controls_and_tooltips()
    {
        load(three());
        QCOMPARE(buttons().size(), 6);
        QStringList tips;
        for (QToolButton* b : buttons()) {
            tips << b->toolTip();
            // Icon-only buttons: screen readers name them by their tool tips.
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(b);
            QVERIFY(accessible);
            QCOMPARE(accessible->text(QAccessible::Name), b->toolTip());
            QCOMPARE(b->size(), QSize(32, 32));
            QCOMPARE(b->iconSize(), QSize(18, 18));
        }
        QCOMPARE(tips, (QStringList{"Создать профиль", "Изменить профиль", "Переименовать профиль", "Удалить профиль",
                                    "Сделать профилем по умолчанию", "Активировать профиль"}));
        QCOMPARE(list()->count(), 3);
        QCOMPARE(list()->iconSize(), QSize(30, 12));
        // Nothing current yet: only create works.
        for (int n = 1; n < 6; ++n)
            QVERIFY2(!button(n)->isEnabled(), qPrintable(button(n)->toolTip()));
        QVERIFY(button(0)->isEnabled());
    }

    // The star goes with the default flag, and the strip's highlight with it.
    void default_toggle_moves_the_star()
    {
        QList<profile> profiles = three();
        profiles[0].schedule << weekdays(QStringLiteral("09:00"), QStringLiteral("18:00"));
        load(profiles);
        auto* strip = page->findChild<VScheduleTimeline*>();
        QVERIFY(!has_star(list(), 0));
        QVERIFY(has_star(list(), 1));
        QCOMPARE(strip->color(), displays::profile_color(1));

        list()->setCurrentRow(2);
        QCOMPARE(button(4)->toolTip(), QStringLiteral("Сделать профилем по умолчанию"));
        button(4)->click();
        QVERIFY(!has_star(list(), 1));
        QVERIFY(has_star(list(), 2));
        QCOMPARE(list()->currentRow(), 2);
        QCOMPARE(button(4)->toolTip(), QStringLiteral("Снять «по умолчанию»"));
        QCOMPARE(button(4)->accessibleName(), QStringLiteral("Снять «по умолчанию»"));
        QCOMPARE(strip->color(), displays::profile_color(2));

        button(4)->click();
        for (int row = 0; row < 3; ++row)
            QVERIFY(!has_star(list(), row));
        QVERIFY(!strip->color().isValid());
        const QList<profile> stored = saved_by_page();
        QCOMPARE(stored.size(), 3);
        for (const profile& p : stored)
            QVERIFY(!p.is_default);
    }

    void summaries_and_strip()
    {
        QList<profile> profiles = three(-1);
        load(profiles);
        auto* strip = page->findChild<VScheduleTimeline*>();
        auto* label = page->findChild<QLabel*>(QStringLiteral("timeline_label"));
        QCOMPARE(list()->item(0)->toolTip(), QStringLiteral("без расписания"));
        QVERIFY(strip->isHidden());
        QVERIFY(label->isHidden());

        profiles[1].schedule << weekdays(QStringLiteral("09:00"), QStringLiteral("18:00"));
        load(profiles);
        QCOMPARE(list()->item(1)->toolTip(), QStringLiteral("Пн–Пт, 09:00 – 18:00"));
        QCOMPARE(list()->item(0)->toolTip(), QStringLiteral("без расписания"));
        QVERIFY(!strip->isHidden());
        QVERIFY(!label->isHidden());
        QCOMPARE(strip->profiles().size(), 1);
        QCOMPARE(strip->profiles().first().first, displays::profile_color(1));
    }

    // A new profile is named and coloured after the others, and only a saved one can be activated.
    void created_profile_waits_for_save()
    {
        load(three());
        {
            startup_test::modal_answers answers({QStringLiteral("accept")});
            button(0)->click();
            QCOMPARE(answers.seen.size(), 1);
            QCOMPARE(answers.seen.first().title, QStringLiteral("Создание профиля"));
        }
        QCOMPARE(list()->count(), 4);
        QCOMPARE(list()->currentRow(), 3);
        QCOMPARE(list()->item(3)->text(), QStringLiteral("Профиль 4"));
        const profile created = saved_by_page().value(3);
        QCOMPARE(created.color_index, 3);
        QCOMPARE(created.id, monday_noon.toMSecsSinceEpoch());
        QVERIFY(!button(5)->isEnabled());
        QCOMPARE(button(5)->toolTip(), QStringLiteral("Активировать профиль (сначала сохраните настройки)"));

        QStringList disabled;
        const QStringList entries = context_menu(3, QString(), &disabled);
        QCOMPARE(entries, (QStringList{"Изменить…", "Переименовать…", "Сделать профилем по умолчанию",
                                       "Активировать (сначала сохраните)", "-", "Удалить…", "-", "Создать профиль…"}));
        QCOMPARE(disabled, QStringList{"Активировать (сначала сохраните)"});
    }

    void saved_profile_activates_at_once()
    {
        load(three());
        QSignalSpy activated(displays::activator::instance(), &displays::activator::activated);
        list()->setCurrentRow(2);
        QVERIFY(button(5)->isEnabled());
        button(5)->click();
        QCOMPARE(activated.count(), 1);
        QCOMPARE(activated.first().first().toLongLong(), 13LL);
        QCOMPARE(activated.first().at(1).value<displays::activator::source>(), displays::activator::manual);

        QCOMPARE(context_menu(0, QStringLiteral("Активировать")).value(3), QStringLiteral("Активировать"));
        QCOMPARE(activated.count(), 2);
        QCOMPARE(activated.last().first().toLongLong(), 11LL);
    }

    // The duplicate check ignores case and blanks; the name is taken only when it changes.
    void rename_checks_names()
    {
        load(three());
        list()->setCurrentRow(0);
        QString label;
        bool ok_enabled = true;
        {
            startup_test::modal_answers answers({QStringLiteral("reject")});
            answers.set_inspector([&](QWidget* window) {
                auto* dialog = window->findChild<QInputDialog*>();
                if (!dialog)
                    dialog = qobject_cast<QInputDialog*>(window);
                dialog->findChild<QLineEdit*>()->setText(QStringLiteral(" ПРОФИЛЬ 2 "));
                label = dialog->labelText();
                ok_enabled = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->isEnabled();
            });
            button(2)->click();
            QCOMPARE(answers.seen.size(), 1);
            QCOMPARE(answers.seen.first().title, QStringLiteral("Переименование профиля"));
        }
        QCOMPARE(label, QStringLiteral("Название:<br><span style=\"color: #e0533d\">Профиль с таким названием уже есть</span>"));
        QVERIFY(!ok_enabled);
        QCOMPARE(list()->item(0)->text(), QStringLiteral("Профиль 1"));

        clock.set_now(monday_noon.addSecs(60));
        {
            startup_test::modal_answers answers({QStringLiteral("accept")});
            answers.set_inspector([&](QWidget* window) {
                auto* dialog = window->findChild<QInputDialog*>();
                if (!dialog)
                    dialog = qobject_cast<QInputDialog*>(window);
                dialog->findChild<QLineEdit*>()->setText(QStringLiteral("  Склад "));
                label = dialog->labelText();
            });
            button(2)->click();
        }
        QCOMPARE(label, QStringLiteral("Название:"));
        QCOMPARE(list()->item(0)->text(), QStringLiteral("Склад"));
        QCOMPARE(list()->currentRow(), 0);
        const profile renamed = saved_by_page().first();
        QCOMPARE(renamed.name, QStringLiteral("Склад"));
        QCOMPARE(renamed.updated_at, monday_noon.addSecs(60).toSecsSinceEpoch());
    }

    void delete_asks_first()
    {
        load(three());
        list()->setCurrentRow(1);
        {
            startup_test::modal_answers answers({QStringLiteral("no")});
            button(3)->click();
            QCOMPARE(answers.seen.size(), 1);
            QCOMPARE(answers.seen.first().title, QStringLiteral("Удаление профиля"));
            QCOMPARE(answers.seen.first().text, QStringLiteral("Удалить профиль «Профиль 2»?"));
        }
        QCOMPARE(list()->count(), 3);
        QCOMPARE(saved_by_page(), three());
        {
            startup_test::modal_answers answers({QStringLiteral("yes")});
            button(3)->click();
        }
        QCOMPARE(list()->count(), 2);
        QCOMPARE(list()->currentRow(), -1);
        QCOMPARE(saved_by_page().size(), 2);
        QCOMPARE(saved_by_page().at(1).id, 13);
    }

    // A click below the rows leaves no profile current; the menu there only creates.
    void empty_space_clears_the_row()
    {
        load(three());
        list()->setCurrentRow(1);
        QVERIFY(button(1)->isEnabled());
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, QPoint(10, list()->viewport()->height() - 5));
        QCOMPARE(list()->currentRow(), -1);
        for (int n = 1; n < 6; ++n)
            QVERIFY2(!button(n)->isEnabled(), qPrintable(button(n)->toolTip()));
        list()->setCurrentRow(1);
        QCOMPARE(context_menu(-1), QStringList{"Создать профиль…"});
        QCOMPARE(list()->currentRow(), -1);
    }

    // Without an edit the save keeps whatever the settings copy holds.
    void save_only_after_edits()
    {
        load(three());
        settings::user_settings copy = manager->user_settings().deep_copy();
        copy.displays.profiles = {make(99, QStringLiteral("Чужой"), 5)};
        page->save(copy);
        QCOMPARE(copy.displays.profiles.size(), 1);
        QCOMPARE(copy.displays.profiles.first().id, 99);

        list()->setCurrentRow(0);
        button(4)->click();
        page->save(copy);
        QCOMPARE(copy.displays.profiles.size(), 3);
        QVERIFY(copy.displays.profiles.first().is_default);

        // A new load forgets the edit.
        page->load(manager->user_settings());
        copy.displays.profiles = {make(99, QStringLiteral("Чужой"), 5)};
        page->save(copy);
        QCOMPARE(copy.displays.profiles.first().id, 99);
    }
};

VELUNAR_TEST(monitors_page_test)
#include "test_settings_page_monitors.moc"
