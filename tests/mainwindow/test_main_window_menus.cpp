#include "content_fixture.h"
#include "../app/startup/modal_answers.h"
#include "api/auth_events.h"
#include "api/client.h"
#include "db/server.h"
#include "db/servers.h"
#include "downloads/manager.h"
#include "mainwindow_fixture.h"
#include "core/logs/record.h"
#include "events/VAlarmMonitor.h"
#include "grid/VGrid.h"
#include "intercom/VPlayAudioDialog.h"
#include "mainwindow/VTopPanel.h"
#include "settings/manager.h"
#include "settings/user_settings.h"
#include "settings_ui/SettingsWindow.h"
#include "settings_ui/VSettingsPage.h"
#include "sidenav/VSideNav.h"
#include "sidenav/sidenav_proxy.h"
#include "styling/facility.h"
#include "support/test_support.h"
#include "widgets/web_view.h"
#include "core/utils/desktop.h"
#include "events/VPopupPanel.h"
#include "support/dialog_scope.h"
#include "support/file_manager_bus.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QStandardPaths>
#include <QtCore/QThread>
#include <QtDBus/QDBusConnection>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>

using namespace contenttest;
using mainwindowtest::clear_registry;
using mainwindowtest::journal_texts;

namespace {

const tag yard(node_tag::private_views_element, 5);
const tag shared_map(node_tag::maps_and_plans_map, 9);
const tag screen(node_tag::alarm_monitor, 77);

// "Двор" (2x2), "Папка" with "Один", a map and the alarm screen "Экран".
QJsonObject usual_sections()
{
    return QJsonObject{
        {"views", views_section({grid_view(5, "Двор", 2, 2, {1, 2}), folder("Папка", {grid_view(6, "Один", 1, 1)})},
                                {folder("Общая папка", {grid_view(3, "Общий", 2, 2)})})},
        {"maps", QJsonObject{{"list", QJsonArray{map_view(9, "Карта", "1,2")}}}},
        {"alarm_monitors", QJsonArray{QJsonObject{{"id", 77}, {"name", "Экран"}}}}};
}

// The entries of a menu, depth first, each under the titles above it
// ("Отправить вид в…/Монитор 1/Полный экран"); a separator is "-".
QStringList menu_texts(const QMenu* menu, const QString& prefix = QString())
{
    QStringList out;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator()) {
            out << prefix + "-";
            continue;
        }
        out << prefix + action->text();
        if (action->menu())
            out << menu_texts(action->menu(), prefix + action->text() + "/");
    }
    return out;
}

QAction* action_at(const QMenu* menu, const QString& path)
{
    const QString first = path.section('/', 0, 0);
    const QString rest = path.section('/', 1);
    for (QAction* action : menu->actions()) {
        if (action->text() != first)
            continue;
        if (rest.isEmpty())
            return action;
        return action->menu() ? action_at(action->menu(), rest) : nullptr;
    }
    return nullptr;
}

// Records every menu shown and chooses the entry at `choose`; answers every
// question with `answer` and lists them.
struct user_answers {
    QList<QStringList> menus;
    QString choose;
    QMessageBox::StandardButton answer = QMessageBox::No;
    QStringList asked;
    testsupport::dialog_scope scope;

    user_answers()
        : scope(runners(this))
    {
    }

    static widgets::dialog_runners runners(user_answers* self)
    {
        widgets::dialog_runners r;
        r.menu = [self](QMenu* menu, const QPoint&) -> QAction* {
            self->menus << menu_texts(menu);
            return self->choose.isEmpty() ? nullptr : action_at(menu, self->choose);
        };
        r.message = [self](QWidget*, QMessageBox::Icon, const QString& title, const QString& text,
                           QMessageBox::StandardButtons buttons, QMessageBox::StandardButton default_button) {
            self->asked << title + " | " + text;
            if (default_button != QMessageBox::NoButton)
                self->asked << "a default button";
            return buttons.testFlag(self->answer) ? self->answer : QMessageBox::NoButton;
        };
        return r;
    }
};

// A test server, the account's settings and the shown window.
struct window_fixture {
    server_fixture server;
    account_settings account;
    std::unique_ptr<MainWindow> window;
    int restarts = 0;
    // Runs once the account's settings are loaded, before the window is made.
    std::function<void(settings::manager*)> before_window;

    bool start(bool admin = true, const QJsonObject& sections = usual_sections())
    {
        if (!server.start({}, admin) || !account.load(sections))
            return false;
        if (before_window)
            before_window(account.manager.get());
        MainWindow::environment env = environment_of(account.manager.get());
        env.restart_to_login = [this] { ++restarts; };
        window = std::make_unique<MainWindow>(env);
        window->show();
        return true;
    }

    sidenav_model* model() const { return window->model(); }

    void open_menu(const tag& t) { window->show_sidenav_context_menu(model()->index_of(t), QPoint()); }

    void begin_setup()
    {
        window->set_views_setup_mode(true);
        model()->begin_edit();
    }

    // The view element of that name anywhere in the tree; the null tag when none.
    tag view_named(const QString& name) const
    {
        return model()->find_tag(node_tag::private_views_element,
                                 [&name](const QString& shown, const QVariant&) { return shown != name; });
    }

    QJsonArray stored_alarm_screens() const { return account.stored().value("alarm_monitors").toArray(); }
};

QColor icon_colour(const QIcon& icon)
{
    const QImage image = icon.pixmap(24, 24).toImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() == 255)
                return QColor(c.red(), c.green(), c.blue());
        }
    }
    return QColor();
}

} // namespace

// The tree's context menus and element buttons, what their entries do, and the
// top panel's and settings window's requests to the main window.
class main_window_menus_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::isolate_user_folders(); }
    void cleanup()
    {
        sidenav_model::tag_compound::set_random_source(sidenav_model::tag_compound::random_source());
        MainWindow::set_password_change_runner(MainWindow::password_change_runner());
        MainWindow::set_box_runner(MainWindow::box_runner());
        clear_registry();
    }

    void context_menus_data()
    {
        QTest::addColumn<bool>("admin");
        QTest::addColumn<bool>("setup");
        QTest::addColumn<QString>("element");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QStringList>("has");
        QTest::addColumn<QStringList>("lacks");

        QTest::newRow("operator, common views") << false << false << "common views" << QString() << QStringList()
                                                << QStringList();
        QTest::newRow("administrator, common views")
            << true << false << "common views" << "Новая группа"
            << QStringList{"Новый вид/3×2", "Новый вид/-", "Настройка видов"} << QStringList{"Новый вид/Из шаблона"};
        QTest::newRow("private view in the setup")
            << true << true << "yard" << "Копировать вид в…"
            << QStringList{"Копировать вид в…/Общие виды/В основную группу", "Переместить вид в…/Частные виды/Папка",
                           "Очистить вид", "Отправить вид в…/Монитор 1/Полный экран"}
            << QStringList{"Настройка видов"};
        QTest::newRow("operator's private view in the setup")
            << false << true << "yard" << "Копировать вид в…" << QStringList{"Копировать вид в…/Частные виды/Папка"}
            << QStringList{"Копировать вид в…/Общие виды"};
        QTest::newRow("private view outside the setup")
            << true << false << "yard" << "Отправить вид в…" << QStringList{"Отправить вид в…/Плавающее окно"}
            << QStringList{"Удалить", "Очистить вид"};
        QTest::newRow("map") << true << false << "map" << "Отправить карту в…"
                             << QStringList{"Отправить карту в…/Монитор 1/Развернутое"}
                             << QStringList{"Отправить карту в…/Монитор 1/Полный экран"};
        QTest::newRow("report") << true << false << "report" << "Отправить отчёт в…"
                                << QStringList{"Отправить отчёт в…/Плавающее окно"}
                                << QStringList{"Отправить отчёт в…/-", "Отправить отчёт в…/Монитор 1"};
        QTest::newRow("journal") << true << false << "journal" << "Отправить журнал в…"
                                 << QStringList{"Отправить журнал в…/Монитор 1/Плавающее окно"}
                                 << QStringList{"Отправить журнал в…/Монитор 1/Полный экран"};
        QTest::newRow("operator's camera in the setup")
            << false << true << "camera" << "Добавить камеру на текущий вид"
            << QStringList{"Добавить в вид…/Двор", "Добавить в вид…/Папка/Один"}
            << QStringList{"Добавить в вид…/Общая папка"};
        QTest::newRow("alarm screen") << true << false << "screen" << "Настроить"
                                      << QStringList{"Удалить", "Отправить экран в…/Монитор 1/Полный экран"}
                                      << QStringList();
    }

    void context_menus()
    {
        QFETCH(bool, admin);
        QFETCH(bool, setup);
        QFETCH(QString, element);
        QFETCH(QString, first);
        QFETCH(QStringList, has);
        QFETCH(QStringList, lacks);
        window_fixture f;
        QVERIFY(f.start(admin));
        if (setup) {
            f.window->activate_tag(yard);
            f.begin_setup();
        }
        const QMap<QString, tag> elements{
            {"common views", tag(node_tag::common_views, 0)},
            {"yard", yard},
            {"map", shared_map},
            {"report", f.window->find_report_tag("/reports/traffic")},
            {"journal", tag(node_tag::journal, 0)},
            {"camera", f.model()->find_tag(node_tag::cameras_element, [](const QString&, const QVariant&) { return false; })},
            {"screen", screen}};
        QVERIFY(elements.value(element).is_valid());
        user_answers answers;
        f.open_menu(elements.value(element));
        if (first.isEmpty()) {
            QVERIFY(answers.menus.isEmpty());
            return;
        }
        QCOMPARE(answers.menus.size(), 1);
        const QStringList shown = answers.menus.first();
        QCOMPARE(shown.first(), first);
        for (const QString& entry : has)
            QVERIFY2(shown.contains(entry), qPrintable(entry + " missing from " + shown.join(", ")));
        for (const QString& entry : lacks) {
            QVERIFY2(shown.filter(QRegularExpression("^" + QRegularExpression::escape(entry))).isEmpty(),
                     qPrintable(entry + " shown in " + shown.join(", ")));
        }
        // "Новый вид" ends with "1+7" when there are no templates.
        const QStringList views = shown.filter(QRegularExpression("^Новый вид/"));
        if (!views.isEmpty())
            QCOMPARE(views.last(), QStringLiteral("Новый вид/1+7"));
    }

    // "2x2" in a private folder makes a 2x2 view there under its editor; a copy is
    // named after its original; "Да" removes an alarm screen from the tree and the
    // file.
    void entries_act()
    {
        window_fixture f;
        QVERIFY(f.start());
        user_answers answers;
        const tag folder_tag = f.model()->index(1, 0, f.model()->private_views_index()).data(sidenav_model::tag_role).value<tag>();
        QCOMPARE(folder_tag.type, node_tag::private_views_dir);
        f.begin_setup();
        answers.choose = "Копировать вид в…/Частные виды/Папка";
        f.open_menu(yard);
        const tag copy = f.view_named("Копия Двор");
        QVERIFY(copy.is_valid());
        QCOMPARE(f.model()->index_of(copy).parent(), f.model()->index_of(folder_tag));
        auto* naming = f.window->tree()->viewport()->findChild<QLineEdit*>();
        QVERIFY(naming);
        QCOMPARE(naming->text(), QStringLiteral("Копия Двор"));
        QTest::keyClick(naming, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!f.window->tree()->viewport()->findChild<QLineEdit*>(),
                                 testsupport::event_deadline_ms);
        f.window->finish_views_setup(true, false);

        answers.choose = "Новый вид/2x2";
        f.open_menu(folder_tag);
        const tag made = f.view_named("2x2");
        QVERIFY(made.is_valid());
        QCOMPARE(f.model()->index_of(made).parent(), f.model()->index_of(folder_tag));
        const common::view view = f.model()->index_of(made).data(sidenav_model::data_role).value<common::view>();
        QCOMPARE(view.grid.width, quint64(2));
        QCOMPARE(view.grid.height, quint64(2));
        auto* editor = f.window->tree()->viewport()->findChild<QLineEdit*>();
        QVERIFY(editor);
        QCOMPARE(editor->text(), QStringLiteral("2x2"));
        QTest::keyClick(editor, Qt::Key_Escape);

        answers.choose = "Удалить";
        answers.answer = QMessageBox::No;
        f.open_menu(screen);
        QCOMPARE(answers.asked, QStringList{"Удаление тревожного экрана | Удалить тревожный экран \"Экран\"?"});
        QVERIFY(f.model()->contains(screen));
        answers.answer = QMessageBox::Yes;
        f.open_menu(screen);
        QVERIFY(!f.model()->contains(screen));
        QVERIFY(f.stored_alarm_screens().isEmpty());
    }

    // A view made from "Новый вид" is shown; the setup started next reopens it in
    // the same grid, and a shown alarm screen removed from the tree is reset to an
    // empty one in its own grid: both reuse the cells they have.
    void reopening_in_the_same_grid()
    {
        window_fixture f;
        QVERIFY(f.start());
        user_answers answers;
        const tag folder_tag = f.model()->index(1, 0, f.model()->private_views_index()).data(sidenav_model::tag_role).value<tag>();
        for (int round = 0; round < 3; ++round) {
            answers.choose = "Новый вид/2x2";
            f.open_menu(folder_tag);
            auto* editor = f.window->tree()->viewport()->findChild<QLineEdit*>();
            QVERIFY(editor);
            QTest::keyClick(editor, Qt::Key_Escape);
            QTRY_VERIFY_WITH_TIMEOUT(!f.window->tree()->viewport()->findChild<QLineEdit*>(),
                                     testsupport::event_deadline_ms);
            f.begin_setup();
            answers.choose = "Копировать вид в…/Частные виды/Папка";
            f.open_menu(yard);
            // Saved while the copy's name editor is still open.
            QVERIFY(f.window->tree()->viewport()->findChild<QLineEdit*>());
            f.window->finish_views_setup(true, false);
            QTest::qWait(50);
        }

        f.window->activate_tag(screen);
        QTRY_COMPARE_WITH_TIMEOUT(f.window->alarmMonitor()->alarm_monitor().id, 77, testsupport::event_deadline_ms);
        answers.choose = "Удалить";
        answers.answer = QMessageBox::Yes;
        f.open_menu(screen);
        QVERIFY(!f.model()->contains(screen));
        QCOMPARE(f.window->alarmMonitor()->alarm_monitor().id, 0);
        QCOMPARE(f.window->sections()->currentWidget(), f.window->startPage());
    }

    // In the setup nothing is stored or uploaded until "Сохранить": a removal that is
    // cancelled leaves the view in the tree and the file as they were.
    void setup_stores_only_when_saved()
    {
        window_fixture f;
        QVERIFY(f.start());
        user_answers answers;
        const auto stored_views = [&f] { return f.account.stored().value("views").toObject().value("priv").toArray(); };
        const QJsonArray before = stored_views();
        f.begin_setup();
        answers.choose = "Удалить";
        f.open_menu(yard);
        QVERIFY(!f.model()->contains(yard));
        answers.choose = "Очистить вид";
        f.open_menu(tag(node_tag::private_views_element, 6));
        QCOMPARE(stored_views(), before);
        QVERIFY(requests_to(f.server.server, "/api/SetAccountPreset").isEmpty());

        answers.answer = QMessageBox::No;
        f.window->finish_views_setup(false, false);
        QVERIFY(f.model()->contains(yard));
        QCOMPARE(stored_views(), before);
        QVERIFY(requests_to(f.server.server, "/api/SetAccountPreset").isEmpty());

        f.begin_setup();
        answers.choose = "Удалить";
        f.open_menu(yard);
        f.window->finish_views_setup(true, false);
        QVERIFY(!f.view_named("Двор").is_valid());
        QVERIFY(!QJsonDocument(stored_views()).toJson().contains("Двор"));
        QTRY_VERIFY_WITH_TIMEOUT(!requests_to(f.server.server, "/api/SetAccountPreset").isEmpty(),
                                 testsupport::event_deadline_ms);
    }

    // Each press of the screens root's "+" stores another alarm screen at once,
    // under an id that is neither 0 nor taken.
    void new_alarm_screens()
    {
        window_fixture f;
        QVERIFY(f.start());
        QList<quint64> draws{0, 77, 5, 5, 0, 9};
        sidenav_model::tag_compound::set_random_source([&draws] { return draws.isEmpty() ? 11 : draws.takeFirst(); });
        const QModelIndex screens = proxy_index(*f.window, tag(node_tag::screens, 0));
        f.window->p_sidenav_element_button(screens, VSideNav::add_alarm_monitor);
        // Named as the user does before pressing again; shown once named.
        auto* editor = f.window->tree()->viewport()->findChild<QLineEdit*>();
        QVERIFY(editor);
        QVERIFY(f.window->alarmMonitor()->alarm_monitor().id != 5);
        editor->setText("Ворота");
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(f.window->alarmMonitor()->alarm_monitor().id, 5, testsupport::event_deadline_ms);
        f.window->p_sidenav_element_button(screens, VSideNav::add_alarm_monitor);
        QVERIFY(f.model()->contains(tag(node_tag::alarm_monitor, 5)));
        QVERIFY(f.model()->contains(tag(node_tag::alarm_monitor, 9)));
        QVERIFY(!f.model()->contains(tag(node_tag::alarm_monitor, 0)));
        const QJsonArray stored = f.stored_alarm_screens();
        QCOMPARE(stored.size(), 3);
        QCOMPARE(stored.at(1).toObject().value("id").toInt(), 5);
        QCOMPARE(stored.at(1).toObject().value("name").toString(), QStringLiteral("Ворота"));
        QCOMPARE(stored.at(2).toObject().value("id").toInt(), 9);
        QCOMPARE(stored.at(2).toObject().value("name").toString(), QStringLiteral("Новый тревожный экран"));
    }

    void new_view_is_stored_or_asked_for_data()
    {
        QTest::addColumn<QString>("leave");
        QTest::addColumn<bool>("keep");
        QTest::newRow("cancel, kept") << "cancel" << true;
        QTest::newRow("cancel, dropped") << "cancel" << false;
        QTest::newRow("closing the program, kept") << "close" << true;
        QTest::newRow("closing the program, dropped") << "close" << false;
        QTest::newRow("opening the journal, kept") << "journal" << true;
    }

    // A view made from the tree's menu outside the setup and named is a change:
    // leaving the setup asks about it; kept, it is in the user file and reopens at
    // the next start; dropped, the remembered view is not one that was never stored.
    void new_view_is_stored_or_asked_for()
    {
        QFETCH(QString, leave);
        QFETCH(bool, keep);
        window_fixture f;
        QVERIFY(f.start());
        f.window->activate_tag(yard);
        QCOMPARE(f.account.stored_selection(), yard);
        user_answers answers;
        answers.answer = keep ? QMessageBox::Yes : QMessageBox::No;
        answers.choose = "Новый вид/2x2";
        f.open_menu(tag(node_tag::private_views, 0));
        answers.choose.clear();
        auto* editor = f.window->tree()->viewport()->findChild<QLineEdit*>();
        QVERIFY(editor);
        editor->setText("Ворота");
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!f.window->tree()->viewport()->findChild<QLineEdit*>(),
                                 testsupport::event_deadline_ms);
        const tag made = f.view_named("Ворота");
        QVERIFY(made.is_valid());
        QCOMPARE(f.window->currentTag(), made);
        QVERIFY(f.window->viewsSetup());

        if (leave == "cancel")
            f.window->findChild<QPushButton*>("cancel_btn")->click();
        else if (leave == "close")
            f.window->close();
        else
            f.window->activate_tag(tag(node_tag::journal, 0));
        QCOMPARE(answers.asked, QStringList{"Настройки изменены | Настройки видов были изменены. Сохранить изменения?"});
        QVERIFY(!f.window->viewsSetup());

        QStringList stored_names;
        for (const QJsonValue& v : f.account.stored().value("views").toObject().value("priv").toArray())
            stored_names << v.toObject().value("name").toString();
        QCOMPARE(stored_names.contains("Ворота"), keep);
        QCOMPARE(f.account.stored_selection(), keep ? made : yard);

        f.window.reset();
        QVERIFY(f.account.reload());
        MainWindow next(environment_of(f.account.manager.get()));
        next.show();
        QCOMPARE(next.model()->contains(made), keep);
        QCOMPARE(next.currentTag(), keep ? made : yard);
        QCOMPARE(next.mainGrid()->shown_tag(), keep ? made : yard);
    }

    // A name typed for the shown view renames the section; outside the setup it
    // starts the setup, inside nothing is stored.
    void naming_views()
    {
        window_fixture f;
        QVERIFY(f.start());
        f.window->activate_tag(yard);
        const QJsonObject before = f.account.stored().value("views").toObject();
        f.model()->rename(yard, "Сад");
        f.window->p_sidenav_element_named(proxy_index(*f.window, yard), false);
        QCOMPARE(f.window->findChild<QToolButton*>("section_name_btn")->text().trimmed(), QStringLiteral("Сад"));
        QCOMPARE(f.model()->index_of(yard).data(sidenav_model::data_role).value<common::view>().name, QStringLiteral("Сад"));
        QVERIFY(f.window->viewsSetup());
        QVERIFY(f.model()->editing());
        f.model()->rename(yard, "Сквер");
        f.window->p_sidenav_element_named(proxy_index(*f.window, yard), false);
        QVERIFY(f.window->viewsSetup());
        QCOMPARE(f.account.stored().value("views").toObject(), before);
    }

    // Logout ends the run (the launcher's exit code is the desktop helper's, tested
    // with it) unless the floating-window question is cancelled.
    void logout()
    {
        window_fixture f;
        QVERIFY(f.start());
        f.window->open_floating_window(yard, true, nullptr);
        QCOMPARE(f.window->floatingWindows().size(), 1);
        QStringList asked;
        MainWindow::set_box_runner([&asked](QMessageBox* box) {
            asked << box->text();
            return int(QMessageBox::Cancel);
        });
        f.window->p_top_lanel_logout_clicked();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(f.restarts, 0);
        QCOMPARE(f.window->floatingWindows().size(), 1);
        MainWindow::set_box_runner([](QMessageBox*) { return int(QMessageBox::No); });
        f.window->p_top_lanel_logout_clicked();
        QCOMPARE(f.restarts, 1);
    }

    // Unknown engineering codes and settings-page actions are logged; an account
    // switch without an account stays, with one it is asked for.
    void engineering_and_page_actions()
    {
        window_fixture f;
        QVERIFY(f.start());
        const qint64 mark = testsupport::journal_mark();
        QAction unknown;
        unknown.setData(99);
        f.window->p_top_panel_engineering_menu_triggered(&unknown);
        f.window->p_top_panel_engineering_menu_triggered(nullptr);
        QCOMPARE(journal_texts(mark, logs::message_level::error), QStringList{"Unknown engineering menu action with code 99"});

        QSignalSpy switched(f.window.get(), &MainWindow::account_change_requested);
        const qint64 second = testsupport::journal_mark();
        f.window->s_settings_page_action(static_cast<settings::ui::page_actions>(2), QVariant());
        QCOMPARE(journal_texts(second, logs::message_level::error),
                 QStringList{"Unsupported page action with ID 2 (payload: no)"});
        f.window->s_settings_page_action(settings::ui::page_actions::change_account, QVariant("text"));
        QCOMPARE(switched.size(), 0);
        QCOMPARE(journal_texts(second, logs::message_level::error).size(), 2);

        const settings::account other(QStringLiteral("127.0.0.1:2"), QStringLiteral("other"), QStringLiteral("secret"));
        f.window->s_settings_page_action(settings::ui::page_actions::change_account, QVariant::fromValue(other));
        QCOMPARE(switched.size(), 1);
        QCOMPARE(switched.first().first().value<settings::account>().login, QStringLiteral("other"));
        // The play-sound button fills the dialog with the main server's intercom
        // cameras and shows it, styled by the shared and its own sheet.
        f.window->p_top_panel_play_sound();
        VPlayAudioDialog* dialog = f.window->playAudioDialog();
        QVERIFY(dialog->isVisible());
        auto* list = dialog->findChild<QListWidget*>(QStringLiteral("list"));
        QVERIFY(list);
        QCOMPARE(list->count(), db::servers::instance()->find(QString())->intercom_cameras().size());
        QVERIFY(list->count() > 0);
        QCOMPARE(list->item(0)->text(), QStringLiteral("Домофон"));
        QCOMPARE(list->item(0)->data(Qt::UserRole).toInt(), 3);
        const QString sheet = styling::facility::instance()->style(QStringLiteral("Воспроизведение звука"), true);
        QVERIFY(sheet.contains(QStringLiteral("VPlayAudioDialog > QPushButton")));
        QVERIFY(sheet.contains(styling::facility::instance()->compose(QString(), true).trimmed().left(40)));
        dialog->hide();
        // Without a main server the play-sound button only logs.
        const qint64 third = testsupport::journal_mark();
        clear_registry();
        f.window->p_top_panel_play_sound();
        QCOMPARE(journal_texts(third, logs::message_level::error), QStringList{"No main server to play a sound through"});
        QVERIFY(!f.window->playAudioDialog()->isVisible());
    }

    // Extended debugging toggled twice ends where it began, the menu's mark with it.
    void extended_debug_toggle()
    {
        window_fixture f;
        QVERIFY(f.start());
        const bool was = f.account.manager->extended_debug();
        QAction toggle;
        toggle.setData(6);
        f.window->p_top_panel_engineering_menu_triggered(&toggle);
        QCOMPARE(f.account.manager->extended_debug(), !was);
        QAction* mark = nullptr;
        for (QAction* a : f.window->findChild<QMenu*>("engineering_menu")->actions()) {
            if (a->data().toInt() == 6)
                mark = a;
        }
        QVERIFY(mark);
        QCOMPARE(mark->isChecked(), !was);
        f.window->p_top_panel_engineering_menu_triggered(&toggle);
        QCOMPARE(f.account.manager->extended_debug(), was);
        QCOMPARE(mark->isChecked(), was);
    }

    // A quick button of the engineering menu closes it and acts as its entry does;
    // the information button and the style editor's entry show their windows.
    void engineering_windows()
    {
        window_fixture f;
        f.before_window = [](settings::manager* manager) {
            settings::debug_settings debug = manager->debug_settings();
            debug.engineering_menu.quick_buttons = QStringList{"events_window"};
            manager->set_debug_settings(debug);
        };
        QVERIFY(f.start());
        auto* popup = f.window->findChild<QMenu*>("engineering_menu");
        QVERIFY(popup);
        auto* inspector = f.window->findChild<QWidget*>("VEventsDebug");
        QVERIFY(!inspector);
        popup->popup(QPoint(20, 20));
        QTRY_VERIFY_WITH_TIMEOUT(popup->isVisible(), testsupport::event_deadline_ms);
        const auto buttons = popup->findChildren<QToolButton*>();
        QCOMPARE(buttons.size(), 2);
        QCOMPARE(buttons.first()->toolTip(), QStringLiteral("Окно событий"));
        buttons.first()->click();
        QVERIFY(!popup->isVisible());
        QWidget* shown = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QLatin1String("VEventsDebug") && w->isVisible())
                shown = w;
        }
        QVERIFY(shown);
        shown->hide();
        QAction* entry = action_at(popup, "События/Окно событий");
        QVERIFY(entry);
        entry->trigger();
        QVERIFY(shown->isVisible());
        shown->hide();

        buttons.last()->click();
        auto* params = f.window->findChild<QDialog*>("VAppParamsWindow");
        QVERIFY(params && params->isVisible());
        params->hide();

        action_at(popup, "Общее/Редактор стилей")->trigger();
        bool editor_shown = false;
        for (QWidget* w : QApplication::topLevelWidgets())
            editor_shown = editor_shown || (w->objectName() == QLatin1String("VStyleEditor") && w->isVisible());
        QVERIFY(editor_shown);
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QLatin1String("VStyleEditor"))
                w->hide();
        }
    }

    // With read-only debug settings the extended-debug entry keeps the stored flag.
    void extended_debug_read_only()
    {
        window_fixture f;
        f.before_window = [](settings::manager* manager) {
            settings::debug_settings debug = manager->debug_settings();
            debug.read_only_flag = true;
            manager->set_debug_settings(debug);
        };
        QVERIFY(f.start());
        const bool was = f.account.manager->extended_debug();
        QAction* mark = action_at(f.window->findChild<QMenu*>("engineering_menu"), "Расширенная отладка");
        QVERIFY(mark);
        mark->trigger();
        QCOMPARE(f.account.manager->extended_debug(), was);
        QCOMPARE(mark->isChecked(), was);
    }

    // Two notices while one dialog runs give one dialog; an accepted change stores
    // the new password (scrambled); a declined one ends the run.
    void password_change()
    {
        window_fixture f;
        QVERIFY(f.start());
        f.account.manager->set_current_account(settings::account(QStringLiteral("127.0.0.1:1"), QStringLiteral("demo"), QStringLiteral("old-pass")));
        api::password_change_context context;
        context.reason = 1;
        context.server_address = "127.0.0.1:1";
        context.login = "demo";
        int dialogs = 0;
        bool accept = true;
        MainWindow::set_password_change_runner([&](const api::password_change_context& asked, QString& next, QWidget*) {
            ++dialogs;
            // The second notice arrives while this one runs.
            QCoreApplication::processEvents();
            next = "new-pass";
            return accept && asked.login == "demo";
        });
        const qint64 mark = testsupport::journal_mark();
        emit api::auth_events::instance()->password_change_required(context);
        emit api::auth_events::instance()->password_change_required(context);
        QTRY_COMPARE_WITH_TIMEOUT(dialogs, 1, testsupport::event_deadline_ms);
        QCoreApplication::processEvents();
        QCOMPARE(dialogs, 1);
        QCOMPARE(f.account.manager->current_account().password(), QStringLiteral("new-pass"));
        QCOMPARE(f.account.manager->current_account().password_data(), settings::account::scramble("new-pass"));
        QCOMPARE(journal_texts(mark, logs::message_level::info).filter("Password").size(), 2);
        for (const QString& text : journal_texts(mark, logs::message_level::info))
            QVERIFY(!text.contains("new-pass") && !text.contains("old-pass"));

        accept = false;
        emit api::auth_events::instance()->password_change_required(context);
        QTRY_COMPARE_WITH_TIMEOUT(f.restarts, 1, testsupport::event_deadline_ms);
        QVERIFY(journal_texts(mark, logs::message_level::info)
                    .contains("Password change declined, returning to login window"));

        // A server that does not ask for a change at next sign-in shows nothing.
        context.server_address = db::servers::instance()->find(QString())->api()->getServerAddress(false);
        context.login = "admin";
        emit api::auth_events::instance()->password_change_required(context);
        QCoreApplication::processEvents();
        QCOMPARE(dialogs, 2);
    }

    // The settings button opens the settings on the Common page with every page;
    // the download manager's request opens only the Downloads page; the settings
    // window's account switch reaches start-up through the main window. The settings
    // window is made at the first request, then kept.
    void settings_requests()
    {
        window_fixture f;
        QVERIFY(f.start());
        QVERIFY(f.window->findChildren<SettingsWindow*>().isEmpty());
        QList<int> pages;
        QList<int> rows;
        startup_test::modal_answers answers({"reject", "reject"});
        answers.set_inspector([&](QWidget* shown) {
            auto* settings = qobject_cast<SettingsWindow*>(shown);
            if (!settings)
                settings = shown->findChild<SettingsWindow*>();
            if (!settings)
                return;
            auto* current = qobject_cast<settings::VSettingsPage*>(settings->page_stack()->currentWidget());
            pages << (current ? static_cast<int>(current->ident()) : 0);
            rows << settings->nav_view()->model()->rowCount();
        });
        emit f.window->topPanel()->settings_clicked();
        f.window->s_downloads_settings_requested();
        QCOMPARE(answers.seen.size(), 2);
        QCOMPARE(pages, (QList<int>{int(settings::ui::page_ident::common), int(settings::ui::page_ident::downloads)}));
        QVERIFY(rows.at(0) > 1);
        QCOMPARE(rows.at(1), 1);
        QCOMPARE(f.window->findChildren<SettingsWindow*>().size(), 1);
        QCOMPARE(f.window->settingsWindow(), f.window->findChild<SettingsWindow*>());

        QSignalSpy switched(f.window.get(), &MainWindow::account_change_requested);
        const settings::account other(QStringLiteral("127.0.0.1:2"), QStringLiteral("other"), QStringLiteral("secret"));
        emit f.window->settingsWindow()->page_action(settings::ui::page_actions::change_account,
                                                     QVariant::fromValue(other));
        QCOMPARE(switched.size(), 1);
    }

    // A finished download's folder, asked for by its popup, opens in the desktop's
    // file manager with the file selected.
    void popup_download_folder()
    {
        if (!testsupport::file_manager_bus::available())
            QSKIP("dbus-daemon is not installed");
        window_fixture f;
        QVERIFY(f.start());
        QVERIFY(QDir(f.server.dir.path()).mkpath("files"));
        QVERIFY(f.server.dir.write("files/setup.bin", QByteArray(4096, 'x')));
        testsupport::file_manager_bus file_manager;
        QVERIFY(file_manager.start());

        downloads::manager* manager = downloads::manager::instance();
        const QUuid id = manager->start_download_installer(f.server.server.base_url().resolved(QUrl("/files/setup.bin")));
        QVERIFY(!id.isNull());
        QTRY_COMPARE_WITH_TIMEOUT(int(manager->get_record(id).status), int(downloads::manager::record_status::finished),
                                  30000);
        const QString target = manager->get_record(id).target;
        QVERIFY(QFileInfo::exists(target));
        emit f.window->popupPanel()->open_download_folder(id);
        QTRY_VERIFY_WITH_TIMEOUT(file_manager.shown().contains(QUrl::fromLocalFile(target).toString()),
                                 testsupport::event_deadline_ms);
    }

    // The web page's export reaches the download manager through what the window
    // registers: the file lands in the account's download folder under the name the
    // server gives it.
    void web_page_downloads()
    {
        window_fixture f;
        QVERIFY(f.start());
        QVERIFY(f.server.server.add_rule(
            testsupport::rule(QStringLiteral("/files/export.csv"))
                .count(0)
                .body("x;y\n3;4\n", QStringLiteral("text/csv"))
                .header(QStringLiteral("Content-Disposition"), QStringLiteral("attachment; filename=\"server-export.csv\""))));
        const QString expected =
            f.account.manager->user_settings().download.file_path(QStringLiteral("server-export.csv"));
        QVERIFY(QDir().mkpath(QFileInfo(expected).absolutePath()));
        QFile::remove(expected);
        const QUrl page = f.server.server.base_url().resolved(QUrl(QStringLiteral("/site/x")));
        f.window->webPage()->on_download_file(QUrl(page.toString() + QStringLiteral("#/files/export.csv")));
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(expected).size(), qint64(8), 30000);
        QFile saved(expected);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), QByteArray("x;y\n3;4\n"));
        QVERIFY(QFile::remove(expected));
    }

    void download_colours_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("colour");
        QTest::newRow("added") << 0 << "#ffffff";
        QTest::newRow("cancelled") << 1 << "#0795df";
        QTest::newRow("finished") << 2 << "#0795df";
        QTest::newRow("error") << 3 << "#ff3300";
        QTest::newRow("restarting") << 4 << "#0795df";
        QTest::newRow("downloading") << 5 << "#ffa500";
    }

    // The download button's colour follows the downloads, except cancelled and
    // restarting, and not while the download page shows.
    void download_colours()
    {
        QFETCH(int, status);
        QFETCH(QString, colour);
        window_fixture f;
        QVERIFY(f.start());
        auto* button = f.window->findChild<QPushButton*>("download_btn");
        emit downloads::manager::instance()->global_status(downloads::manager::record_status::finished);
        emit downloads::manager::instance()->global_status(static_cast<downloads::manager::record_status>(status));
        QCOMPARE(icon_colour(button->icon()).name(), colour);
        f.window->p_top_panel_open_download_manager();
        const QString shown = icon_colour(button->icon()).name();
        emit downloads::manager::instance()->global_status(downloads::manager::record_status::error);
        QCOMPARE(icon_colour(button->icon()).name(), shown);
    }
};

VELUNAR_TEST(main_window_menus_test)
#include "test_main_window_menus.moc"
