#include "../app/startup/modal_answers.h"
#include "core/utils/manual_clock.h"
#include "displays/activator.h"
#include "displays/layout.h"
#include "displays/profiles_menu.h"
#include "displays/scheduler.h"
#include "profile_settings.h"
#include "settings/structures/floating_window.h"
#include "support/dialog_scope.h"
#include "widgets/floating_window.h"

#include <QtTest/QtTest>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QStyle>
#include <QtGui/QScreen>

using settings::structures::assignment;
using settings::structures::profile;

namespace {

const QDateTime monday_noon(QDate(2024, 1, 1), QTime(12, 0));

// One entry of a menu as it was offered.
struct entry {
    QString text;
    bool enabled = false;
    QString tooltip;
    QImage icon;
    int weight = 0;
};

QImage icon_image(const QIcon& icon)
{
    return icon.isNull() ? QImage() : icon.pixmap(16, 16).toImage();
}

// A window the user opened.
class user_window : public QWidget, public mixins::floating_window
{
public:
    user_window() { resize(320, 240); }
    bool is_fullscreen() const override { return false; }
    void restore(const settings::structures::floating_window& saved) override { restore_geometry(window(), saved); }
    void set_fullscreen(bool) override {}
    settings::structures::floating_window save() const override { return to_settings(window(), false); }
};

struct menu_fixture {
    profile_settings settings;
    utils::manual_clock clock{monday_noon};
    displays::activator profiles;
    std::unique_ptr<displays::scheduler> schedules;
    QWidget main_window;
    QList<QPointer<user_window>> windows;
    std::unique_ptr<displays::layout> layout;
    std::unique_ptr<displays::profiles_menu> menu;
    QList<entry> offered;
    QString choose;
    // The menu as laid out: its size and where "Настройки…" is in it; the texts of a
    // submenu and whether it scrolls.
    QSize size_hint;
    QRect settings_geometry;
    QStringList more_texts;
    bool more_scrolls = false;
    std::unique_ptr<testsupport::dialog_scope> answered;

    bool start(bool with_layout = true)
    {
        if (!settings.start())
            return false;
        schedules = std::make_unique<displays::scheduler>(&profiles, settings.manager.get(), &clock);
        main_window.setGeometry(100, 100, 800, 600);
        main_window.show();
        displays::layout_services with;
        with.profiles = &profiles;
        with.schedules = schedules.get();
        with.settings = settings.manager.get();
        with.clock = &clock;
        if (with_layout) {
            layout = std::make_unique<displays::layout>(
                &main_window, [](const assignment&) { return nullptr; },
                [this] {
                    QList<mixins::floating_window*> open;
                    for (const QPointer<user_window>& w : windows) {
                        if (w)
                            open << w.data();
                    }
                    return open;
                },
                nullptr, with);
        }
        menu = std::make_unique<displays::profiles_menu>(&main_window, layout.get(), nullptr, with);
        widgets::dialog_runners runners;
        runners.menu = [this](QMenu* shown, const QPoint&) -> QAction* {
            offered.clear();
            more_texts.clear();
            QAction* chosen = nullptr;
            for (QAction* a : shown->actions()) {
                offered << entry{a->isSeparator() ? QStringLiteral("-") : a->text(), a->isEnabled(), a->toolTip(),
                                 icon_image(a->icon()), a->font().weight()};
                if (!choose.isEmpty() && a->text() == choose)
                    chosen = a;
                if (a->text() == QStringLiteral("Настройки…"))
                    settings_geometry = shown->actionGeometry(a);
                if (QMenu* sub = a->menu()) {
                    more_scrolls = sub->style()->styleHint(QStyle::SH_Menu_Scrollable, nullptr, sub);
                    for (QAction* b : sub->actions()) {
                        more_texts << b->text();
                        if (!choose.isEmpty() && b->text() == choose)
                            chosen = b;
                    }
                }
            }
            size_hint = shown->sizeHint();
            return chosen;
        };
        answered = std::make_unique<testsupport::dialog_scope>(runners);
        return true;
    }

    void run(const QString& text = QString())
    {
        choose = text;
        menu->exec(QPoint(10, 10));
    }

    QStringList texts() const
    {
        QStringList list;
        for (const entry& e : offered)
            list << e.text;
        return list;
    }

    entry find(const QString& text) const
    {
        for (const entry& e : offered) {
            if (e.text == text)
                return e;
        }
        return entry();
    }

    user_window* open_window()
    {
        auto* w = new user_window;
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->show();
        windows << w;
        return w;
    }

    int open_count() const
    {
        int count = 0;
        for (const QPointer<user_window>& w : windows)
            count += w && w->isVisible() ? 1 : 0;
        return count;
    }
};

} // namespace

class test_profiles_menu : public QObject
{
    Q_OBJECT

private slots:
    void without_profiles()
    {
        menu_fixture f;
        QVERIFY(f.start());
        f.run();
        QCOMPARE(f.texts(), (QStringList{"Ручной режим", "-", "Профили не созданы", "-", "Создать профиль…",
                                         "Создать из текущей раскладки…", "-", "Настройки…"}));
        const entry manual = f.find(QStringLiteral("Ручной режим"));
        QVERIFY(!manual.enabled);
        QCOMPARE(manual.tooltip, QStringLiteral("Нечего приостанавливать: нет профиля по умолчанию, нет расписаний"));
        QVERIFY(manual.icon.isNull());
        QVERIFY(!f.find(QStringLiteral("Профили не созданы")).enabled);
        QCOMPARE(f.find(QStringLiteral("Создать профиль…")).tooltip, QStringLiteral("Создать новый профиль"));
        QCOMPARE(f.find(QStringLiteral("Создать из текущей раскладки…")).tooltip,
                 QStringLiteral("Создать профиль по текущему расположению открытых окон"));
    }

    void manual_mode_switches_off()
    {
        menu_fixture f;
        QVERIFY(f.start());
        f.profiles.set_manual_mode(true);
        f.run(QStringLiteral("Ручной режим"));
        const entry manual = f.find(QStringLiteral("Ручной режим"));
        QVERIFY(manual.enabled);
        QCOMPARE(manual.tooltip, QStringLiteral("Приостановить расписание и авто-восстановление"));
        QCOMPARE(manual.icon, icon_image(QIcon(QStringLiteral(":svg/confirm.svg"))));
        QVERIFY(!f.profiles.is_manual_mode());
        // With a default profile it switches manual mode on again.
        QVERIFY(f.settings.set_profiles({make_profile(3, QStringLiteral("Основной"), true)}));
        f.run(QStringLiteral("Ручной режим"));
        QVERIFY(f.find(QStringLiteral("Ручной режим")).icon.isNull());
        QVERIFY(f.profiles.is_manual_mode());
    }

    void profile_entries()
    {
        menu_fixture f;
        QVERIFY(f.start());
        const QString long_name = QStringLiteral("Второй этаж, северно крыло А12");
        QCOMPARE(long_name.size(), 30);
        QVERIFY(f.settings.set_profiles({make_profile(1, long_name, true), make_profile(2, QStringLiteral("Склад")),
                                         make_profile(3, QStringLiteral("Холл"))}));
        f.profiles.activate(1, displays::activator::manual);
        f.run();
        QCOMPARE(f.texts().mid(2, 3), (QStringList{QStringLiteral("Второй этаж, северно…"), "Склад", "Холл"}));
        const entry first = f.offered.at(2);
        QCOMPARE(first.tooltip, long_name + QStringLiteral(" (по умолчанию)"));
        QCOMPARE(first.icon, icon_image(QIcon(QStringLiteral(":svg/star.svg"))));
        QCOMPARE(first.weight, 75);
        QCOMPARE(f.find(QStringLiteral("Склад")).tooltip, QStringLiteral("Склад"));
        QVERIFY(f.find(QStringLiteral("Склад")).icon.isNull());
        QVERIFY(f.find(QStringLiteral("Склад")).weight != 75);

        // The active profile that is not the default one carries the tick.
        f.profiles.activate(3, displays::activator::manual);
        f.run();
        QCOMPARE(f.find(QStringLiteral("Холл")).icon, icon_image(QIcon(QStringLiteral(":svg/confirm.svg"))));
        QCOMPARE(f.find(QStringLiteral("Холл")).weight, 75);
        QCOMPARE(f.offered.at(2).icon, icon_image(QIcon(QStringLiteral(":svg/star.svg"))));
        QVERIFY(f.offered.at(2).weight != 75);
    }

    // Hundreds of profiles: the menu stays within the screen with the create and
    // settings entries; the profiles past a screenful are in a scrolling submenu.
    void hundreds_of_profiles()
    {
        menu_fixture f;
        QVERIFY(f.start());
        QList<profile> many;
        for (int i = 1; i <= 400; ++i)
            many << make_profile(i, QStringLiteral("Профиль %1").arg(i));
        QVERIFY(f.settings.set_profiles(many));
        f.profiles.activate(390, displays::activator::manual);
        f.run();
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY2(f.size_hint.height() <= screen.height() && f.size_hint.width() <= screen.width(),
                 qPrintable(QStringLiteral("%1x%2 on %3x%4")
                                .arg(f.size_hint.width())
                                .arg(f.size_hint.height())
                                .arg(screen.width())
                                .arg(screen.height())));
        QVERIFY(QRect(QPoint(), f.size_hint).contains(f.settings_geometry));
        const QStringList top = f.texts();
        QCOMPARE(top.mid(top.size() - 5),
                 (QStringList{"-", "Создать профиль…", "Создать из текущей раскладки…", "-", "Настройки…"}));
        const int listed = top.filter(QRegularExpression(QStringLiteral("^Профиль \\d+$"))).size();
        QVERIFY(listed > 0);
        QCOMPARE(top.at(2 + listed), QStringLiteral("Ещё профили (%1)").arg(400 - listed));
        QCOMPARE(f.more_texts.size(), 400 - listed);
        QCOMPARE(f.more_texts.last(), QStringLiteral("Профиль 400"));
        QVERIFY(f.more_scrolls);

        // A profile of the submenu is chosen as any other.
        f.run(QStringLiteral("Профиль 399"));
        QCOMPARE(f.profiles.active_profile(), qint64(399));
    }

    void choosing_profiles()
    {
        menu_fixture f;
        QVERIFY(f.start());
        QVERIFY(f.settings.set_profiles({make_profile(1, QStringLiteral("Основной"), true),
                                         make_profile(2, QStringLiteral("Склад"))}));
        f.profiles.activate(1, displays::activator::schedule);
        QSignalSpy activated(&f.profiles, &displays::activator::activated);
        const qint64 mark = testsupport::last_journal_id();
        f.run(QStringLiteral("Основной"));
        QCOMPARE(activated.count(), 0);
        QVERIFY(!f.profiles.is_manual_mode());
        QVERIFY(display_lines_since(mark).contains(
            QStringLiteral("Profile 1 selected from top panel but already active. Restoring its windows")));

        f.run(QStringLiteral("Склад"));
        QCOMPARE(f.profiles.active_profile(), qint64(2));
        QVERIFY(f.profiles.is_manual_mode());
        QVERIFY(display_lines_since(mark).contains(QStringLiteral("Profile 2 selected manually from top panel")));
    }

    void create_from_layout_data()
    {
        QTest::addColumn<bool>("accepted");
        QTest::newRow("cancelled") << false;
        QTest::newRow("accepted") << true;
    }

    // The windows open stay open either way; an accepted profile is stored, made
    // active, and keeps a profile stored elsewhere meanwhile.
    void create_from_layout()
    {
        QFETCH(bool, accepted);
        menu_fixture f;
        QVERIFY(f.start());
        QVERIFY(f.settings.set_profiles({make_profile(1, QStringLiteral("Профиль 1"))}));
        f.open_window();
        f.open_window();
        QSignalSpy changed(f.menu.get(), &displays::profiles_menu::profiles_changed);
        const qint64 mark = testsupport::last_journal_id();
        QString title;
        startup_test::modal_answers answers({accepted ? QStringLiteral("accept") : QStringLiteral("reject")});
        answers.set_inspector([&](QWidget* window) {
            title = window->windowTitle();
            QVERIFY(f.settings.set_profiles({make_profile(1, QStringLiteral("Профиль 1")),
                                             make_profile(7, QStringLiteral("Другой"))}));
        });
        f.run(QStringLiteral("Создать из текущей раскладки…"));
        f.clock.advance(0);
        QCoreApplication::processEvents();
        QCOMPARE(title, QStringLiteral("Создание профиля"));
        QCOMPARE(f.open_count(), 2);
        const QList<profile> stored = f.settings.profiles();
        if (!accepted) {
            QCOMPARE(stored.size(), 2);
            QCOMPARE(changed.count(), 0);
            QCOMPARE(f.profiles.active_profile(), qint64(0));
            return;
        }
        QCOMPARE(stored.size(), 3);
        QCOMPARE(stored.at(1).name, QStringLiteral("Другой"));
        const profile& created = stored.last();
        QCOMPARE(created.name, QStringLiteral("Профиль 2"));
        QCOMPARE(created.id, monday_noon.toMSecsSinceEpoch());
        QCOMPARE(f.profiles.active_profile(), created.id);
        QCOMPARE(changed.count(), 1);
        QVERIFY2(display_lines_since(mark).contains(
                     QStringLiteral("Profile \"Профиль 2\" created from top panel (%1 assignments, from layout: 1)")
                         .arg(created.assignments.size())),
                 qPrintable(display_lines_since(mark).join('\n')));
    }

    void create_without_layout()
    {
        menu_fixture f;
        QVERIFY(f.start());
        QSignalSpy changed(f.menu.get(), &displays::profiles_menu::profiles_changed);
        const qint64 mark = testsupport::last_journal_id();
        startup_test::modal_answers answers({QStringLiteral("accept")});
        answers.set_inspector([](QWidget* window) {
            window->findChild<QLineEdit*>(QStringLiteral("name"))->setText(QStringLiteral("  Склад "));
        });
        f.run(QStringLiteral("Создать профиль…"));
        QCOMPARE(f.settings.profiles().size(), 1);
        QCOMPARE(f.settings.profiles().first().name, QStringLiteral("Склад"));
        QCOMPARE(f.profiles.active_profile(), qint64(0));
        QCOMPARE(changed.count(), 1);
        QVERIFY(display_lines_since(mark).contains(
            QStringLiteral("Profile \"Склад\" created from top panel (0 assignments, from layout: 0)")));
    }

    // The owner's answer comes first: a profile it deleted gives way to the default one.
    void settings_entry()
    {
        menu_fixture f;
        QVERIFY(f.start());
        QVERIFY(f.settings.set_profiles({make_profile(5, QStringLiteral("Склад")),
                                         make_profile(6, QStringLiteral("Основной"), true)}));
        f.profiles.activate(5, displays::activator::manual);
        QStringList order;
        connect(f.menu.get(), &displays::profiles_menu::settings_requested, this, [&] {
            order << QStringLiteral("settings");
            QVERIFY(f.settings.set_profiles({make_profile(6, QStringLiteral("Основной"), true)}));
        });
        connect(&f.profiles, &displays::activator::activated, this,
                [&](qlonglong id) { order << QStringLiteral("activated %1").arg(id); });
        connect(f.menu.get(), &displays::profiles_menu::profiles_changed, this, [&] { order << QStringLiteral("changed"); });
        f.run(QStringLiteral("Настройки…"));
        QCOMPARE(order, (QStringList{"settings", "activated 6", "changed"}));
    }
};

QTEST_MAIN(test_profiles_menu)
#include "test_profiles_menu.moc"
