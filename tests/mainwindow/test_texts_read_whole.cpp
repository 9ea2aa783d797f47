// Every window and page of the signed-in program, over the demo's server and user
// file on a virtual display, read whole: no label, button, tab, tree name or
// timeline text of the program is cut or covered, and no window passes the screen.
// The test runs at 1280×720, at 1920×1080 and there at scale 1.5.
#include "../settings_ui/message_box_answers.h"
#include "mainwindow_fixture.h"
#include "app/VUpdateAppDialog.h"
#include "archive/SelectDateTimeDialog.h"
#include "archive/VTimeline.h"
#include "archive/VTimelineFlow.h"
#include "archive/archive_bookmarks.h"
#include "db/servers.h"
#include "events/VAlarmMonitor.h"
#include "events/VEvents.h"
#include "grid/VGrid.h"
#include "grid/VGridPlayer.h"
#include "grid/VGridView.h"
#include "grid/VGridWidget.h"
#include "grid/VVideoRenderer.h"
#include "mainwindow/MainWindow.h"
#include "settings/load_callbacks.h"
#include "settings/manager.h"
#include "settings/user_settings.h"
#include "settings_ui/LoginDialog.h"
#include "settings_ui/ServersDialog.h"
#include "settings_ui/SettingsWindow.h"
#include "settings_ui/VSettingsPage.h"
#include "sidenav/VSideNav.h"
#include "sidenav/sidenav_proxy.h"
#include "support/demo_clip.h"
#include "support/test_server.h"
#include "support/test_support.h"
#include "support/text_fit.h"
#include "support/tree_row.h"

#include <QtCore/QDir>
#include <QtCore/QPointer>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtTest/QtTest>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

using node_tag = sidenav_model::node_tag;
using tag = sidenav_model::tag_compound;

const QList<QRgb> camera_colors{0xc03030, 0x30a050, 0x3050c0, 0xc0a020};
// The alarm screen the user adds: its name is the program's own.
const QString alarm_screen_name = QStringLiteral("Новый тревожный экран");
constexpr int alarm_screen_id = 41;

QList<VGridPlayer*> players_of(VGrid* grid)
{
    QList<VGridPlayer*> players;
    grid->grid()->for_each_cell(false, [&players](VGridWidget* cell) {
        if (auto* player = qobject_cast<VGridPlayer*>(cell))
            players << player;
    });
    return players;
}

void settle()
{
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
}

// Every group of the tree opened one by one, as the user's clicks open them.
void open_every_group(VSideNav* tree)
{
    const QAbstractItemModel* model = tree->model();
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex index = model->index(row, 0, parent);
            if (model->hasChildren(index)) {
                tree->expand(index);
                walk(index);
            }
        }
    };
    walk(QModelIndex());
    settle();
}

// The names of the tree's shown rows that do not fit their room, as the check's lines.
QVector<testsupport::cut_text> cut_names(VSideNav* tree)
{
    QVector<testsupport::cut_text> found;
    const QAbstractItemModel* model = tree->model();
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex index = model->index(row, 0, parent);
            const QString name = index.data(Qt::DisplayRole).toString();
            const QRect room = tree->name_rect(index);
            // The style lays the name out in fractions of a pixel and elides what passes its room.
            const int needs = int(std::ceil(QFontMetricsF(tree->font()).horizontalAdvance(name)));
            if (!name.isEmpty() && room.isValid() && needs > room.width())
                found.append({QStringLiteral("VSideNav row"), name, needs, room.width()});
            if (tree->isExpanded(index))
                walk(index);
        }
    };
    walk(QModelIndex());
    return found;
}

// A motion event of the first camera into the server's event stream; true when a
// stream took it (the caller waits for what it brings).
bool push_motion(testsupport::test_server& server, qint64& number)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QJsonObject event;
    event.insert(QStringLiteral("ID"), ++number);
    event.insert(QStringLiteral("CameraID"), 1);
    event.insert(QStringLiteral("EventSubjectID"), 126);
    event.insert(QStringLiteral("CTS"), now);
    event.insert(QStringLiteral("Time"), now);
    return server.events_push("data: " + QJsonDocument(event).toJson(QJsonDocument::Compact) + "\n\n") > 0;
}

} // namespace

class texts_read_whole_test : public QObject
{
    Q_OBJECT

    testsupport::temp_dir media;
    testsupport::temp_dir config;
    testsupport::test_server server;
    std::unique_ptr<settings::manager> manager;
    std::unique_ptr<MainWindow> window;
    QRect available;

    // Every finding of the windows shown now, with the stop's name in front. With
    // VELUNAR_TEST_SHOTS set (a folder and a name's start), the screen as it stands
    // is kept there too, named after the stop and the screen's size.
    static QString report(const QString& stop, const QVector<testsupport::cut_text>& found)
    {
        const QString shots = qEnvironmentVariable("VELUNAR_TEST_SHOTS");
        if (!shots.isEmpty()) {
            QScreen* screen = QGuiApplication::primaryScreen();
            const QString scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR")
                                      ? QStringLiteral("-x") + qEnvironmentVariable("QT_SCALE_FACTOR")
                                      : QString();
            const QString name = QStringLiteral("%1%2-%3%4.png")
                                     .arg(shots, QString(stop).replace(QLatin1Char(' '), QLatin1Char('-')))
                                     .arg(screen->size().width())
                                     .arg(scale);
            screen->grabWindow(0).save(name);
        }
        const QString text = testsupport::describe(found);
        if (!found.isEmpty())
            qInfo().noquote() << stop << found.size() << "found:\n" + text;
        return stop + QStringLiteral(":\n") + text;
    }

    VTimeline* grid_bar() const
    {
        for (VTimeline* bar : window->mainGrid()->findChildren<VTimeline*>()) {
            if (bar->isVisible())
                return bar;
        }
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        available = QGuiApplication::primaryScreen()->availableGeometry();
        QJsonObject cameras;
        for (int i = 0; i < camera_colors.size(); ++i) {
            const QString name = QStringLiteral("camera%1.flv").arg(i + 1);
            QString output;
            QVERIFY2(testsupport::make_demo_clip(media.file(name), camera_colors.at(i), 120, &output),
                     qPrintable(output));
            cameras.insert(QString::number(i + 1), name);
        }
        QVERIFY2(server.start(QStringLiteral(VELUNAR_DEMO_DATA_DIR)), qPrintable(server.error_text()));
        const QJsonObject control{{"folder", media.path()}, {"cameras", cameras}};
        QCOMPARE(server.post("/_control/media", QJsonDocument(control).toJson(), "application/json").status, 200);

        settings::manager::locations where;
        where.app_dir = config.file(QStringLiteral("app"));
        where.config_dir = config.file(QStringLiteral("config"));
        where.config_dirs = QStringList{where.config_dir};
        QDir().mkpath(where.app_dir);
        QString output;
        QVERIFY2(testsupport::run_program(
                     QStringLiteral("python3"),
                     {QStringLiteral(VELUNAR_DEMO_DATA_DIR "/../../demo_user.py"), "--server", server.address(),
                      "--file", QDir(where.config_dir).filePath(QStringLiteral("velunar.user.json"))},
                     &output),
                 qPrintable(output));
        manager = std::make_unique<settings::manager>(where);
        QVERIFY(manager->load(settings::load_callbacks()));
        QString error;
        QVERIFY2(db::servers::instance()->add(QString(), server.address(), QStringLiteral("demo"),
                                              QStringLiteral("demo"), error, {}, {}, 5000),
                 qPrintable(error));
        const settings::account account(server.address(), QStringLiteral("demo"), QString());
        manager->set_current_account(account);
        // As the sign-in ends: the saved servers loaded, the event service told.
        db::servers::instance()->start(db::servers::load_cbs());
        // The alarm screen a user added with "+" under "Экраны", named as the program
        // names it.
        settings::user_settings user = manager->user_settings();
        common::alarm_monitor screen;
        screen.id = alarm_screen_id;
        screen.name = alarm_screen_name;
        user.alarm_monitors << screen;
        QVERIFY(manager->set_user_settings(account, user));
        // The settings window reads the process's settings: the same account there.
        settings::manager* process = settings::manager::instance();
        process->set_current_account(account);
        QVERIFY(process->set_user_settings(account, user));

        MainWindow::environment env;
        env.settings = manager.get();
        window = std::make_unique<MainWindow>(env);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // The window over the whole screen, whatever the demo's file remembered.
        window->setGeometry(available);
        settle();
    }

    void cleanupTestCase()
    {
        if (window) {
            for (VGridPlayer* p : players_of(window->mainGrid()))
                p->prepare_close();
            window.reset();
        }
        mainwindowtest::clear_registry();
    }

    // The demo's view playing in the main grid, the tree opened: every text of the
    // window, the grid timeline's scale and the tree's names.
    void main_window()
    {
        VGrid* grid = window->mainGrid();
        const auto all_loaded = [grid] {
            const QList<VGridPlayer*> shown = players_of(grid);
            return shown.size() == 4
                   && std::all_of(shown.begin(), shown.end(), [](VGridPlayer* p) { return p->renderer()->is_loaded(); });
        };
        QTRY_VERIFY_WITH_TIMEOUT(window->sections()->currentWidget() == grid && all_loaded(), 20000);
        open_every_group(window->tree());
        VTimeline* bar = grid_bar();
        QVERIFY(bar);
        // The scale redraws with the pictures; a few rounds of it.
        QTest::qWait(500);
        settle();
        QVector<testsupport::cut_text> found = testsupport::cut_texts_of_all_windows();
        found += testsupport::cut_scene_texts(bar->findChild<VTimelineFlow*>());
        found += cut_names(window->tree());
        QVERIFY2(found.isEmpty(), qPrintable(report(QStringLiteral("main window"), found)));
    }

    // The demo's view in a floating window 702 px wide (the timeline's narrow form).
    void floating_view()
    {
        mixins::floating_window* floating =
            window->open_floating_window(tag(node_tag::private_views_element, 1), false, nullptr);
        QVERIFY(floating);
        auto* shown = dynamic_cast<QWidget*>(floating);
        QVERIFY(shown);
        shown->resize(702, 500);
        shown->show();
        QVERIFY(QTest::qWaitForWindowExposed(shown));
        QTest::qWait(1000);
        settle();
        QVector<testsupport::cut_text> found = testsupport::cut_texts(shown);
        found += testsupport::outside_screen(shown);
        for (VTimelineFlow* flow : shown->findChildren<VTimelineFlow*>())
            found += testsupport::cut_scene_texts(flow);
        const QString message = report(QStringLiteral("floating view"), found);
        for (VGridPlayer* p : shown->findChildren<VGridPlayer*>())
            p->prepare_close();
        // The window the view runs in, frame and all.
        const QPointer<QWidget> host = shown->window();
        host->close();
        host->deleteLater();
        QTRY_VERIFY(!host || !host->isVisible());
        QVERIFY2(found.isEmpty(), qPrintable(message));
    }

    // The journal section with the demo's events.
    void journal()
    {
        window->show_journal_for_cameras({}, 0);
        QTRY_VERIFY_WITH_TIMEOUT(window->sections()->currentWidget() == window->journal(), 10000);
        // Motion on the first camera through the server's event stream (pushed again
        // until the stream is there): rows first, more than the list shows; then,
        // the list scrolled down a little, the events that come are counted on
        // "Новых событий: N".
        auto* rows = window->journal()->findChild<QAbstractItemView*>(QStringLiteral("events"));
        auto* held = window->journal()->findChild<QPushButton*>(QStringLiteral("new_events_btn"));
        QVERIFY(rows && rows->model() && held);
        qint64 number = 900000000;
        QTRY_VERIFY_WITH_TIMEOUT(push_motion(server, number) && rows->verticalScrollBar()->maximum() > 0, 30000);
        rows->verticalScrollBar()->setValue(1);
        QTRY_VERIFY_WITH_TIMEOUT(push_motion(server, number) && held->isVisible(), 20000);
        QVERIFY2(held->text().startsWith(QStringLiteral("Новых событий: ")), qPrintable(held->text()));
        QTest::qWait(1000);
        settle();
        const QVector<testsupport::cut_text> found = testsupport::cut_texts_of_all_windows();
        QVERIFY2(found.isEmpty(), qPrintable(report(QStringLiteral("journal"), found)));
    }

    // The added alarm screen, opened from the tree.
    void alarm_screen()
    {
        VSideNav* tree = window->tree();
        open_every_group(tree);
        const QModelIndex row = testsupport::tree_row(*window->proxy(), alarm_screen_name, node_tag::alarm_monitor);
        QVERIFY(row.isValid());
        tree->scrollTo(row);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualRect(row).center());
        QTRY_VERIFY_WITH_TIMEOUT(window->sections()->currentWidget() == window->alarmMonitor(), 10000);
        settle();
        QVector<testsupport::cut_text> found = testsupport::cut_texts_of_all_windows();
        found += cut_names(tree);
        QVERIFY2(found.isEmpty(), qPrintable(report(QStringLiteral("alarm screen"), found)));
    }

    // The grid timeline's calendar, and a bookmark's dialog.
    void calendar_and_bookmark()
    {
        tree_open_view();
        VTimeline* bar = grid_bar();
        QVERIFY(bar);
        QVector<testsupport::cut_text> found;
        QString message;
        int answered = 0;
        // The dialog found as it shows, read, and cancelled.
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* dialog = bar->date_time_dialog();
            if (!dialog) {
                for (QWidget* top : QApplication::topLevelWidgets()) {
                    if (top->isVisible() && top->inherits("VArchiveBookmarkDialog"))
                        dialog = top;
                }
            }
            if (!dialog || !dialog->isVisible() || dialog->property("read").toBool())
                return;
            dialog->setProperty("read", true);
            settle();
            const QVector<testsupport::cut_text> now = testsupport::cut_texts_of_all_windows();
            found += now;
            ++answered;
            message += report(answered == 1 ? QStringLiteral("calendar") : QStringLiteral("bookmark"), now);
            QTimer::singleShot(0, dialog, [dialog] { static_cast<QDialog*>(dialog)->reject(); });
        });
        poll.start();
        // The pointer on the calendar button, as for the user's click (the dialog
        // opens above and left of it); in the bar's narrow form the button is an
        // entry of the overflow menu, under its button.
        auto* calendar = bar->findChild<QPushButton*>(QStringLiteral("calendar_btn"));
        auto* overflow = bar->findChild<QPushButton*>(QStringLiteral("action_btn"));
        QVERIFY(calendar && overflow);
        QWidget* pointed = calendar->isVisible() ? calendar : overflow;
        QVERIFY(pointed->isVisible());
        const QPoint at = pointed->mapToGlobal(pointed->rect().center());
        QCursor::setPos(at);
        QTRY_COMPARE(QCursor::pos(), at);
        if (calendar->isVisible()) {
            calendar->click();
        } else {
            QAction entry(calendar->toolTip(), nullptr);
            entry.setData(3);
            QMetaObject::invokeMethod(bar, "actions_menu_triggered", Q_ARG(QAction*, &entry));
        }
        QCOMPARE(answered, 1);
        archive::add_bookmark_dialog(common::camera::ident(QString(), 1), QDateTime::currentDateTime().addSecs(-600),
                                     window.get());
        QCOMPARE(answered, 2);
        QVERIFY2(found.isEmpty(), qPrintable(message));
    }

    // Every page of the settings window, About among them.
    void settings_pages()
    {
        SettingsWindow* settings = window->settingsWindow();
        QVERIFY(settings);
        QWidget* shown = settings;
        shown->show();
        QVERIFY(QTest::qWaitForWindowExposed(shown));
        QVector<testsupport::cut_text> found;
        int read = 0;
        bool sip_read = false;
        QStackedWidget* stack = settings->page_stack();
        for (int i = 0; i < stack->count(); ++i) {
            auto* page = qobject_cast<settings::VSettingsPage*>(stack->widget(i));
            if (!page || !page->page_available())
                continue;
            stack->setCurrentWidget(page);
            // The intercom's state reads whole in its longest form too (the
            // program's own text while the SIP process restarts).
            if (auto* sip = page->findChild<QLabel*>(QStringLiteral("sip_status"))) {
                sip->setText(QStringLiteral("Домофон перезапускается"));
                sip_read = true;
            }
            settle();
            ++read;
            for (const auto& one : testsupport::cut_texts_of_all_windows())
                found.append({QStringLiteral("[%1] ").arg(int(page->ident())) + one.widget, one.text, one.needs, one.has});
        }
        shown->hide();
        qInfo("%d settings pages read", read);
        QVERIFY(read >= 8);
        QVERIFY(sip_read);
        QVERIFY2(found.isEmpty(), qPrintable(report(QStringLiteral("settings pages"), found)));
    }

    void servers_dialog()
    {
        ServersDialog dialog(window.get());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        settle();
        const QVector<testsupport::cut_text> found = testsupport::cut_texts_of_all_windows();
        dialog.hide();
        QVERIFY2(found.isEmpty(), qPrintable(report(QStringLiteral("servers dialog"), found)));
    }

    void update_offer()
    {
        utils::updater::update_info info;
        info.build = 99999;
        info.version = QStringLiteral("9.1.0");
        info.date = QDate(2026, 3, 1);
        info.download_url = QStringLiteral("http://127.0.0.1:9/velunar-setup.exe");
        utils::updater::update_info::changelog_entry entry;
        entry.build = info.build;
        entry.version = info.version;
        entry.date = info.date;
        entry.changes = QStringList{QStringLiteral("Быстрее архив"), QStringLiteral("Новый журнал")};
        info.changelog << entry;
        VUpdateAppDialog dialog(info, window.get());
        QVector<testsupport::cut_text> found;
        QTimer::singleShot(0, &dialog, [&] {
            settle();
            found = testsupport::cut_texts_of_all_windows();
            dialog.done(VUpdateAppDialog::later);
        });
        dialog.exec();
        QVERIFY2(found.isEmpty(), qPrintable(report(QStringLiteral("update offer"), found)));
    }

    // The login window for a bare address: the question whether to sign in without
    // encryption ("Соединение без шифрования", the plain server has no TLS), then,
    // answered yes, the server's refusal of the password, and the window after it
    // with the scheme's warning "Соединение без шифрования (http)…".
    void login_after_refusal()
    {
        LoginDialog dialog;
        QVector<testsupport::cut_text> found;
        QString message;
        bool asked = false;
        bool told = false;
        bool clicked = false;
        int tick = 0;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(top);
                if (!box || !box->isVisible() || box->property("answered").toBool())
                    continue;
                box->setProperty("answered", true);
                settle();
                const QVector<testsupport::cut_text> now = testsupport::cut_texts_of_all_windows();
                found += now;
                if (QAbstractButton* yes = box->button(QMessageBox::Yes)) {
                    asked = true;
                    message += report(QStringLiteral("login question"), now);
                    QMetaObject::invokeMethod(yes, "click", Qt::QueuedConnection);
                } else if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
                    told = true;
                    message += report(QStringLiteral("login refusal"), now);
                    QMetaObject::invokeMethod(ok, "click", Qt::QueuedConnection);
                }
            }
            if (!dialog.isVisible())
                return;
            auto* button = dialog.findChild<QPushButton*>(QStringLiteral("login_btn"));
            const bool idle = button && button->isEnabled() && button->isVisible();
            // The user's press on "Войти" (queued: the poll goes on while the sign-in runs).
            if (!clicked && idle) {
                clicked = true;
                QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection);
                return;
            }
            if (told && idle && !dialog.property("read").toBool()) {
                dialog.setProperty("read", true);
                settle();
                const QVector<testsupport::cut_text> now = testsupport::cut_texts(&dialog);
                found += now;
                message += report(QStringLiteral("login after a refusal"), now);
                dialog.reject();
            }
            if (++tick > testsupport::event_deadline_ms / 10)
                dialog.done(QDialog::Rejected);
        });
        poll.start();
        QVERIFY(!dialog.exec_login(false, QStringLiteral("demo:wrong-password@%1").arg(server.host_port())));
        QVERIFY(asked);
        QVERIFY(told);
        QVERIFY2(found.isEmpty(), qPrintable(message));
    }

private:
    // The demo's view back in the main grid.
    void tree_open_view()
    {
        VSideNav* tree = window->tree();
        tree->expandAll();
        const QModelIndex row =
            testsupport::tree_row(*window->proxy(), QStringLiteral("Офис"), node_tag::private_views_element);
        QVERIFY(row.isValid());
        tree->scrollTo(row);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualRect(row).center());
        QTRY_VERIFY_WITH_TIMEOUT(window->sections()->currentWidget() == window->mainGrid() && grid_bar(), 10000);
    }
};

VELUNAR_TEST(texts_read_whole_test)
#include "test_texts_read_whole.moc"
