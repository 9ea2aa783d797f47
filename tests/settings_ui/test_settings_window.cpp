// The settings window: its form and page tree, what each page registers, the runs of
// the window (which rows show, which page, what loads, saves and applies, what is
// stored), the tick and the hide hook, the requests the pages forward. Runs are
// answered through the shared modal helper, on a frameless main window.
#include "../app/startup/modal_answers.h"
#include "pages_fixture.h"
#include "settings_window_fixture.h"

#include "api/client.h"
#include "core/logs/journal.h"
#include "core/logs/record.h"
#include "db/server.h"
#include "db/servers.h"
#include "settings/manager.h"
#include "settings_ui/SettingsWindow.h"
#include "settings_ui/pages/VSettingsPageAlarmMonitor.h"
#include "settings_ui/settings_filter.h"
#include "settings_ui/settings_sidenav.h"
#include "styling/facility.h"
#include "support/test_server.h"
#include "support/test_support.h"
#include "support/text_fit.h"
#include "widgets/VFramelessWindow.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimer>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>
#include <QtTest/qtestspontaneevent.h>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTreeView>

#include <memory>

using settings::ui::page_ident;
using namespace settingswindowtest;

namespace {

const QString op_password = QStringLiteral("p&ss w+rd%");

// The sheets a target composes, in order (the branding's rules left out).
QStringList sheets_of(const QString& identifier)
{
    const QString composed = styling::facility::instance()->style(identifier, false);
    QStringList names;
    const QRegularExpression header(QStringLiteral("CSS file \"(.+)\\.css\""));
    auto it = header.globalMatch(composed);
    while (it.hasNext()) {
        const QString name = it.next().captured(1);
        if (name != styling::facility::custom_styles)
            names << name;
    }
    return names;
}

// The application file with the features section (see pagestest::load_app_file).
bool load_app_file(const QJsonObject& features)
{
    return pagestest::load_app_file({{QStringLiteral("features"), features}});
}

struct run_view {
    QStringList titles;
    QStringList selected;
    int current = -1;
    bool ticking = false;
    int tick_interval = 0;
};

// Runs the window once, answered with the action; what the run showed.
int run(SettingsWindow& window, page_ident ident, const QVariant& data, const QList<page_ident>& only,
        const QString& action, run_view* view = nullptr, std::function<void(SettingsWindow&)> inside = {})
{
    startup_test::modal_answers answers({action});
    answers.set_inspector([&](QWidget*) {
        if (view) {
            view->titles = shown_titles(window);
            view->selected = selected_titles(window);
            view->current = current_ident(window);
            view->ticking = window.tick_timer()->isActive();
            view->tick_interval = window.tick_timer()->interval();
        }
        if (inside)
            inside(window);
    });
    return window.open_page(ident, data, only);
}

const QStringList full_tree{"Основные", "Загрузки", "Видео", "Пользователи", "Запись", "Кэш",
                            "Тревожный экран", "Мониторы", "События", "Администрирование", "СКУД", "О программе"};

} // namespace

class settings_window_test : public QObject
{
    Q_OBJECT

    testsupport::test_server server;
    std::unique_ptr<VFramelessWindow> main_window;
    settings::manager* manager = nullptr;

    static db::server* main_server() { return db::servers::instance()->find(QString()); }

    bool sign_in(const QString& login, const QString& password)
    {
        QString error;
        return main_server()->api()->login(login, password, error);
    }

private slots:
    void initTestCase()
    {
        QApplication::setQuitOnLastWindowClosed(false);
        manager = settings::manager::instance();
        QVERIFY(load_app_file(QJsonObject{{QStringLiteral("videowall"), true}}));
        manager->set_current_account(settings::account(QStringLiteral("127.0.0.1:1"), QStringLiteral("op"), QString()));
        // Runs need a frameless main window as their owner.
        main_window = std::make_unique<VFramelessWindow>();
        QCOMPARE(VFramelessWindow::mainWindow(), main_window.get());
        QVERIFY2(server.start(), qPrintable(server.error_text()));
        QString error;
        QVERIFY2(db::servers::instance()->add(QString(), server.address(), QStringLiteral("op"), op_password, error, {},
                                              {}, 5000),
                 qPrintable(error));
    }

    void cleanupTestCase()
    {
        db::servers::instance()->remove(QString());
        main_window.reset();
    }

    void form_and_tree()
    {
        const qint64 mark = testsupport::journal_mark();
        SettingsWindow window;
        QCOMPARE(window.objectName(), QStringLiteral("SettingsWindow"));
        QCOMPARE(window.minimumSize(), QSize(800, 700));
        QCOMPARE(window.maximumSize(), QSize(800, 700));
        QCOMPARE(window.windowTitle(), QStringLiteral("Настройки"));
        QCOMPARE(window.accessibleName(), QStringLiteral("Окно настроек"));
        QVERIFY(!window.windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
        QVERIFY(window.findChild<QSplitter*>(QStringLiteral("splitter")));
        QTreeView* nav = window.nav_view();
        QCOMPARE(nav->objectName(), QStringLiteral("nav"));
        QCOMPARE(nav->minimumWidth(), 200);
        QCOMPARE(nav->maximumWidth(), 200);
        QCOMPARE(nav->accessibleName(), QStringLiteral("Разделы настроек"));
        QVERIFY(nav->isHeaderHidden());
        QVERIFY(!nav->rootIsDecorated());
        QCOMPARE(nav->model(), static_cast<QAbstractItemModel*>(window.nav_filter()));
        QCOMPARE(window.page_stack()->objectName(), QStringLiteral("pages"));
        QCOMPARE(window.page_stack()->accessibleName(), QStringLiteral("Страница настроек"));
        auto* line = window.findChild<QFrame*>(QStringLiteral("h_line"));
        QVERIFY(line);
        QVERIFY(line->property("line").toBool());
        auto* buttons = window.findChild<QDialogButtonBox*>(QStringLiteral("buttons"));
        QVERIFY(buttons);
        QCOMPARE(buttons->standardButtons(), QDialogButtonBox::Save | QDialogButtonBox::Cancel);
        QCOMPARE(sheets_of(QStringLiteral("Окно настроек")), (QStringList{"global", "SettingsWindow"}));
        QVERIFY(!window.tick_timer()->isActive());
        QCOMPARE(window.tick_timer()->interval(), 1000);
        QVERIFY(!window.web_browser());

        // Twelve pages, Downloads under Common and unfolded.
        models::settings_sidenav* model = window.nav_model();
        QCOMPARE(model->child_pages(page_ident::none),
                 (QList<page_ident>{page_ident::common, page_ident::video, page_ident::users, page_ident::recording,
                                    page_ident::cache, page_ident::alarm_monitor, page_ident::monitors,
                                    page_ident::events, page_ident::management, page_ident::acs, page_ident::about}));
        QCOMPARE(model->child_pages(page_ident::common), QList<page_ident>{page_ident::downloads});
        QVERIFY(model->child_pages(page_ident::downloads).isEmpty());
        QVERIFY(model->child_pages(static_cast<page_ident>(99)).isEmpty());
        QVERIFY(!model->index_of(page_ident::none).isValid());
        QCOMPARE(window.page_idents().size(), 12);
        QCOMPARE(window.page_stack()->count(), 12);
        QCOMPARE(shown_titles(window), full_tree);
        QVERIFY(nav->isExpanded(shown_row(window, QStringLiteral("Основные"))));

        // One perf record of the construction, the pages in the order made.
        QList<logs::record> setup;
        for (const logs::record& r : testsupport::journal_records_since(mark, logs::category::core)) {
            if (r.level == logs::message_level::perf && r.source == QLatin1String("Settings"))
                setup << r;
        }
        QCOMPARE(setup.size(), 1);
        QCOMPARE(setup.first().function, QStringLiteral("setup"));
        QStringList spots;
        const QRegularExpression spot(QStringLiteral("^Spot \"(.+)\": "));
        for (const QString& text : setup.first().lines) {
            const QRegularExpressionMatch match = spot.match(text);
            if (match.hasMatch())
                spots << match.captured(1);
        }
        QCOMPARE(spots, (QStringList{"After construction", "Page 5, Основные", "Page 6, Загрузки", "Page 12, Видео",
                                     "Page 11, Пользователи", "Page 10, Запись", "Page 4, Кэш",
                                     "Page 3, Тревожный экран", "Page 9, Мониторы", "Page 7, События",
                                     "Page 8, Администрирование", "Page 2, СКУД", "Page 1, О программе"}));
        QVERIFY(setup.first().lines.last().trimmed().startsWith(QStringLiteral("Total: ")));
    }

    void pages_registered_data()
    {
        QTest::addColumn<int>("ident");
        QTest::addColumn<QString>("class_name");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("sheets");
        QTest::addColumn<QString>("log_name");
        const QStringList shared{"global", "settings/common"};
        const auto row = [&](int ident, const char* cls, const char* title, bool own_sheet, const char* log) {
            const QString class_name = QString::fromLatin1(cls);
            const QString short_name = class_name.mid(class_name.lastIndexOf(QLatin1String("::")) + 2);
            QTest::newRow(cls) << ident << class_name << QStringLiteral("Окно настроек/%1").arg(QString::fromUtf8(title))
                               << (own_sheet ? QStringList(shared) << QStringLiteral("settings/") + short_name : shared)
                               << QString::fromLatin1(log);
        };
        row(1, "settings::pages::VSettingsPageAbout", "О программе", false, "Settings/About");
        row(2, "settings::pages::VSettingsPageACS", "СКУД", false, "");
        row(3, "settings::pages::VSettingsPageAlarmMonitor", "ТЭ", true, "");
        row(4, "settings::pages::VSettingsPageCache", "Кэш", false, "");
        row(5, "settings::pages::VSettingsPageCommon", "Общее", true, "Settings/Common");
        row(6, "settings::pages::VSettingsPageDownloads", "Загрузки", true, "Settings/Downloads");
        row(7, "settings::pages::VSettingsPageEvents", "События", true, "");
        row(8, "settings::pages::VSettingsPageManagement", "Управление", true, "Settings/Management");
        row(9, "settings::pages::VSettingsPageMonitors", "Мониторы", true, "");
        row(10, "settings::pages::VSettingsPageRecording", "Запись", true, "");
        row(11, "settings::pages::VSettingsPageUsers", "Пользователи", true, "Settings/Users");
        row(12, "settings::pages::VSettingsPageVideo", "Видео", false, "Settings/Video");
        QTest::newRow("probe without a namespace")
            << 13 << QStringLiteral("ProbePage") << QStringLiteral("Окно настроек/Проба")
            << (QStringList(shared) << QStringLiteral("settings/ProbePage")) << QStringLiteral("Settings/Probe");
    }

    void pages_registered()
    {
        QFETCH(int, ident);
        QFETCH(QString, class_name);
        QFETCH(QString, target);
        QFETCH(QStringList, sheets);
        QFETCH(QString, log_name);
        SettingsWindow window;
        settings::VSettingsPage* page = ident <= 12
                                            ? window.page(static_cast<page_ident>(ident))
                                            : new ProbePage(static_cast<page_ident>(ident), QStringLiteral("Проба"),
                                                            nullptr, &window);
        QVERIFY(page);
        QCOMPARE(static_cast<int>(page->ident()), ident);
        QCOMPARE(QString::fromLatin1(page->metaObject()->className()), class_name);
        QCOMPARE(page->log_name(), log_name);
        QCOMPARE(page->log_category(), int(logs::category::core));
        QVERIFY(page->inherits("settings::VSettingsPage"));
        QVERIFY(styling::facility::instance()->targets().contains(target));
        QCOMPARE(sheets_of(target), sheets);
    }

    // Every page, with its optional rows shown and a long entry in each of its combo
    // boxes of names (cameras, devices, alarm screens), fits the window's page area: no horizontal scroll bar, the page laid out
    // at least at its minimum (a page narrower than its minimum puts its controls
    // over each other, as "Обзор…" over the watermark text once did).
    void pages_fit_data()
    {
        QTest::addColumn<int>("ident");
        QTest::addColumn<QStringList>("optional");
        QTest::addColumn<QStringList>("names");
        const auto row = [](const char* name, page_ident ident, const QStringList& optional, const QStringList& names) {
            QTest::newRow(name) << int(ident) << optional << names;
        };
        row("common", page_ident::common, {"watermark_l", "watermark", "watermark_btn", "use_system_title_bar"},
            {"devices"});
        row("downloads", page_ident::downloads, {}, {});
        row("video", page_ident::video, {"use_hardware_acceleration"}, {});
        row("users", page_ident::users, {"import_btn", "export_btn", "import_progress"}, {});
        row("recording", page_ident::recording, {"screen_recording_frame", "logging_directory_error"},
            {"screen_recording_camera"});
        row("cache", page_ident::cache, {}, {});
        row("alarm monitor", page_ident::alarm_monitor, {}, {"instance"});
        row("monitors", page_ident::monitors, {"timeline_label", "timeline"}, {});
        row("events", page_ident::events, {}, {});
        row("management", page_ident::management, {}, {});
        row("acs", page_ident::acs, {}, {"sip_input_devices", "sip_output_devices"});
        row("about", page_ident::about, {"additional_info", "feedback", "version", "log_user_manual"}, {});
    }

    void pages_fit()
    {
        QFETCH(int, ident);
        QFETCH(QStringList, optional);
        QFETCH(QStringList, names);
        SettingsWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        settings::VSettingsPage* page = window.page(page_ident(ident));
        QVERIFY(page);
        window.page_stack()->setCurrentWidget(page);
        for (const QString& name : optional) {
            auto* widget = page->findChild<QWidget*>(name);
            QVERIFY2(widget, qPrintable(name));
            widget->show();
            // A label that wraps carries a text of its time (a folder's failure, the
            // branding's lines): a long one.
            auto* label = qobject_cast<QLabel*>(widget);
            if (label && label->wordWrap())
                label->setText(QStringLiteral("Ж ").repeated(150));
        }
        // Entries as long as a camera's or a device's name can be.
        const QString long_entry = QStringLiteral("Ж ").repeated(100).trimmed();
        for (const QString& name : names) {
            auto* box = page->findChild<QComboBox*>(name);
            QVERIFY2(box, qPrintable(name));
            box->addItem(long_entry);
            box->setCurrentIndex(box->count() - 1);
        }
        for (int i = 0; i < 10; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
        }
        const QSize least = page->minimumSizeHint();
        const QString figures = QStringLiteral("page %1x%2, its minimum %3x%4, the area %5x%6")
                                    .arg(page->width())
                                    .arg(page->height())
                                    .arg(least.width())
                                    .arg(least.height())
                                    .arg(window.page_scroll()->viewport()->width())
                                    .arg(window.page_scroll()->viewport()->height());
        qInfo().noquote() << QTest::currentDataTag() << figures;
        QVERIFY2(!window.page_scroll()->horizontalScrollBar()->isVisible(), qPrintable(figures));
        QVERIFY2(page->width() >= least.width() && page->height() >= least.height(), qPrintable(figures));
        QVERIFY2(page->width() <= window.page_scroll()->viewport()->width(), qPrintable(figures));
        // An elided entry is read whole in the tool tip.
        for (const QString& name : names)
            QVERIFY2(page->findChild<QComboBox*>(name)->toolTip().contains(long_entry), qPrintable(name));

        if (page_ident(ident) == page_ident::common) {
            auto* text = page->findChild<QLineEdit*>(QStringLiteral("watermark"));
            auto* browse = page->findChild<QPushButton*>(QStringLiteral("watermark_btn"));
            QVERIFY(text && browse);
            QVERIFY(!text->geometry().translated(text->parentWidget()->mapTo(page, QPoint()))
                         .intersects(browse->geometry().translated(browse->parentWidget()->mapTo(page, QPoint()))));
        }
    }

    // Pages with their own texts read whole in the window as it opens: no text cut,
    // and nothing below the page area's bottom edge while the page has room to spare
    // ("Время работы приложения…" once lay under it, under 250 px of empty space; the
    // users page's orange note was cut by the page's edge).
    void pages_read_whole_data()
    {
        QTest::addColumn<int>("ident");
        QTest::addColumn<QString>("last");
        QTest::newRow("users") << int(page_ident::users) << QStringLiteral("warning_label");
        QTest::newRow("about") << int(page_ident::about) << QStringLiteral("uptime");
    }

    void pages_read_whole()
    {
        QFETCH(int, ident);
        QFETCH(QString, last);
        SettingsWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        settings::VSettingsPage* page = window.page(page_ident(ident));
        QVERIFY(page);
        window.page_stack()->setCurrentWidget(page);
        for (int i = 0; i < 10; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
        }
        const auto found = testsupport::cut_texts(&window);
        QVERIFY2(found.isEmpty(), qPrintable(testsupport::describe(found)));
        auto* bottom = page->findChild<QWidget*>(last);
        QVERIFY(bottom && bottom->isVisible());
        QWidget* viewport = window.page_scroll()->viewport();
        const QRect in_view(bottom->mapTo(viewport, QPoint()), bottom->size());
        const QString figures = QStringLiteral("%1 at %2,%3 %4x%5, the area %6x%7, the page %8x%9")
                                    .arg(last)
                                    .arg(in_view.x())
                                    .arg(in_view.y())
                                    .arg(in_view.width())
                                    .arg(in_view.height())
                                    .arg(viewport->width())
                                    .arg(viewport->height())
                                    .arg(page->width())
                                    .arg(page->height());
        qInfo().noquote() << QTest::currentDataTag() << figures;
        QVERIFY2(viewport->rect().contains(in_view), qPrintable(figures));
        QVERIFY2(!window.page_scroll()->verticalScrollBar()->isVisible(), qPrintable(figures));
    }

    // The shared page sheet reaches every page through its base class's type name.
    void shared_page_sheet()
    {
        SettingsWindow window;
        auto* probe = new ProbePage(static_cast<page_ident>(13), QStringLiteral("Проба"), nullptr, &window);
        auto* button = new QPushButton(QStringLiteral("Да"), probe);
        auto* warning = new QLabel(QStringLiteral("Внимание"), probe);
        warning->setProperty("warning", true);
        auto* plain = new QLabel(QStringLiteral("Текст"), probe);
        button->ensurePolished();
        warning->ensurePolished();
        plain->ensurePolished();
        QVERIFY(button->sizeHint().width() >= 120);
        QCOMPARE(warning->palette().color(QPalette::WindowText), QColor(QStringLiteral("#ffa500")));
        QVERIFY(plain->palette().color(QPalette::WindowText) != QColor(QStringLiteral("#ffa500")));
    }

    void downloads_row_and_ids()
    {
        manager->set_extended_debug(false);
        QCoreApplication::processEvents();
        SettingsWindow window;
        const QModelIndex row = window.nav_model()->index_of(page_ident::downloads);
        QCOMPARE(row.data().toString(), QStringLiteral("Загрузки"));
        QCOMPARE(row.data(Qt::SizeHintRole).toSize(), QSize(-1, 48));
        QCOMPARE(row.data(Qt::UserRole).toUInt(), 6u);
        QCOMPARE(row.data(Qt::UserRole + 1).toInt(), 1);
        QCOMPARE(row.data(Qt::UserRole + 2).toString(), QString());
        manager->set_extended_debug(true);
        QTRY_COMPARE_WITH_TIMEOUT(row.data(Qt::UserRole + 2).toString(), QStringLiteral("ID 6"),
                                  testsupport::event_deadline_ms);
        manager->set_extended_debug(false);
        QTRY_COMPARE_WITH_TIMEOUT(row.data(Qt::UserRole + 2).toString(), QString(), testsupport::event_deadline_ms);
    }

    void downloads_alone()
    {
        SettingsWindow window;
        run_view view;
        QCOMPARE(run(window, page_ident::downloads, QVariant(), {page_ident::downloads}, QStringLiteral("reject"), &view),
                 0);
        QCOMPARE(view.titles, (QStringList{"Основные", "Загрузки"}));
        QCOMPARE(view.selected, QStringList{"Загрузки"});
        QCOMPARE(view.current, 6);
        // The next run shows the whole tree again.
        QCOMPARE(run(window, page_ident::common, QVariant(), {}, QStringLiteral("reject"), &view), 0);
        QCOMPARE(view.selected, QStringList{"Основные"});
        QCOMPARE(view.current, 5);
        QVERIFY(view.titles.contains(QStringLiteral("Видео")));
    }

    // Rows of pages that depend on the server's offer and on the application file.
    void availability()
    {
        QVERIFY(sign_in(QStringLiteral("op"), op_password));
        SettingsWindow window;
        run_view view;
        QCOMPARE(run(window, page_ident::common, QVariant(), {}, QStringLiteral("reject"), &view), 0);
        QVERIFY(!view.titles.contains(QStringLiteral("СКУД")));
        QVERIFY(!view.titles.contains(QStringLiteral("Администрирование")));
        QVERIFY(view.titles.contains(QStringLiteral("Мониторы")));
        // Asked for, an unavailable page shows.
        QCOMPARE(run(window, page_ident::acs, QVariant(), {page_ident::acs}, QStringLiteral("reject"), &view), 0);
        QCOMPARE(view.titles, QStringList{"СКУД"});
        QCOMPARE(view.current, 2);

        QVERIFY(sign_in(QStringLiteral("admin"), QStringLiteral("admin-pass")));
        QCOMPARE(run(window, page_ident::common, QVariant(), {}, QStringLiteral("reject"), &view), 0);
        QVERIFY(view.titles.contains(QStringLiteral("СКУД")));

        QVERIFY(server.add_rule(QJsonObject{{"path", "/api/GetUserSettings"},
                                            {"body", QString::fromUtf8(QJsonDocument(QJsonObject{{"IsOffline", 1}})
                                                                           .toJson(QJsonDocument::Compact))}}));
        main_server()->api()->reloadUserSettings();
        QCOMPARE(run(window, page_ident::common, QVariant(), {}, QStringLiteral("reject"), &view), 0);
        QVERIFY(view.titles.contains(QStringLiteral("Администрирование")));
        QVERIFY(sign_in(QStringLiteral("op"), op_password));

        QVERIFY(load_app_file(QJsonObject{{QStringLiteral("videowall"), false}}));
        QCOMPARE(run(window, page_ident::common, QVariant(), {}, QStringLiteral("reject"), &view), 0);
        QVERIFY(!view.titles.contains(QStringLiteral("Мониторы")));
        QVERIFY(load_app_file(QJsonObject{{QStringLiteral("videowall"), true}}));
        QCOMPARE(run(window, page_ident::common, QVariant(), {}, QStringLiteral("reject"), &view), 0);
        QVERIFY(view.titles.contains(QStringLiteral("Мониторы")));
    }

    // Without alarm screens their row is greyed with a hint and a click keeps the
    // page; a click on an enabled row switches, keys never do.
    void disabled_row_and_clicks()
    {
        settings::user_settings next(manager->user_settings());
        next.alarm_monitors.clear();
        manager->set_user_settings(manager->current_account(), next);
        SettingsWindow window;
        const QList<page_ident> only{page_ident::downloads, page_ident::alarm_monitor};
        QStringList titles;
        int after_click = 0;
        int after_disabled_click = 0;
        int after_keys = 0;
        QString hint;
        bool alarm_enabled = true;
        QCOMPARE(run(window, page_ident::common, QVariant(), only, QStringLiteral("reject"), nullptr,
                     [&](SettingsWindow& w) {
                         titles = shown_titles(w);
                         QTreeView* nav = w.nav_view();
                         const QModelIndex alarm = shown_row(w, QStringLiteral("Тревожный экран"));
                         alarm_enabled = alarm.flags().testFlag(Qt::ItemIsEnabled);
                         hint = alarm.data(Qt::ToolTipRole).toString();
                         const QModelIndex downloads = shown_row(w, QStringLiteral("Загрузки"));
                         QTest::mouseClick(nav->viewport(), Qt::LeftButton, {}, nav->visualRect(downloads).center());
                         after_click = current_ident(w);
                         emit nav->clicked(alarm);
                         after_disabled_click = current_ident(w);
                         nav->setFocus();
                         QTest::keyClick(nav, Qt::Key_Up);
                         QTest::keyClick(nav, Qt::Key_Up);
                         after_keys = current_ident(w);
                     }),
                 0);
        QCOMPARE(titles, (QStringList{"Основные", "Загрузки", "Тревожный экран"}));
        QVERIFY(!alarm_enabled);
        QCOMPARE(hint, QStringLiteral("Создайте тревожные экраны в боковой панели"));
        QCOMPARE(after_click, 6);
        QCOMPARE(after_disabled_click, 6);
        QCOMPARE(after_keys, 6);

        // With a screen the row is enabled, without a hint, and a click switches to it.
        common::alarm_monitor screen;
        screen.id = 4;
        screen.name = QStringLiteral("Экран");
        next.alarm_monitors << screen;
        manager->set_user_settings(manager->current_account(), next);
        int switched = 0;
        QCOMPARE(run(window, page_ident::common, QVariant(), only, QStringLiteral("reject"), nullptr,
                     [&](SettingsWindow& w) {
                         const QModelIndex alarm = shown_row(w, QStringLiteral("Тревожный экран"));
                         alarm_enabled = alarm.flags().testFlag(Qt::ItemIsEnabled);
                         hint = alarm.data(Qt::ToolTipRole).toString();
                         emit w.nav_view()->clicked(alarm);
                         switched = current_ident(w);
                     }),
                 0);
        QVERIFY(alarm_enabled);
        QVERIFY(hint.isEmpty());
        QCOMPARE(switched, 3);
        next.alarm_monitors.clear();
        manager->set_user_settings(manager->current_account(), next);
    }

    // The alarm screen page shows the screen whose id a run names.
    void alarm_page_data()
    {
        const settings::user_settings before = manager->user_settings();
        settings::user_settings next = before;
        for (int id : {3, 7}) {
            common::alarm_monitor screen;
            screen.id = id;
            screen.name = QStringLiteral("Экран %1").arg(id);
            next.alarm_monitors << screen;
        }
        manager->set_user_settings(manager->current_account(), next);
        SettingsWindow window;
        auto* page = qobject_cast<settings::pages::VSettingsPageAlarmMonitor*>(window.page(page_ident::alarm_monitor));
        QVERIFY(page);
        QCOMPARE(run(window, page_ident::alarm_monitor, QVariant(7u), {page_ident::alarm_monitor},
                     QStringLiteral("reject")),
                 0);
        QCOMPARE(page->selected_monitor(), 7);
        manager->set_user_settings(manager->current_account(), before);
    }

    void save_cycle()
    {
        SettingsWindow window;
        QStringList calls;
        ProbePage* cache = replace_with_probe(window, page_ident::cache, QStringLiteral("Проба 4"), &calls);
        ProbePage* recording = replace_with_probe(window, page_ident::recording, QStringLiteral("Проба 10"), &calls);
        QCOMPARE(window.page(page_ident::cache), cache);
        const qint64 old_count = manager->user_settings().cache.events.count;
        const int old_interval = manager->user_settings().common.na_camera_check_interval;
        cache->on_save = [](settings::user_settings& s) { s.cache.events.count += 1; };
        recording->on_save = [](settings::user_settings& s) { s.common.na_camera_check_interval += 1; };
        // Unavailable: no row, and the page still takes part.
        recording->available = false;

        QSignalSpy changed(manager, &settings::manager::changed);
        const qint64 mark = testsupport::journal_mark();
        run_view view;
        QCOMPARE(run(window, page_ident::cache, QVariant(42), {}, QStringLiteral("accept"), &view), 1);
        QCOMPARE(view.current, 4);
        QVERIFY(!view.titles.contains(QStringLiteral("Проба 10")));
        QVERIFY(!view.titles.contains(QStringLiteral("Запись")));
        QVERIFY(view.titles.contains(QStringLiteral("Проба 4")));
        QVERIFY(view.ticking);
        QCOMPARE(view.tick_interval, 1000);
        QVERIFY(!window.tick_timer()->isActive());
        calls.removeAll(QStringLiteral("tick 4"));
        calls.removeAll(QStringLiteral("tick 10"));
        // Save stores before the window closes, so that a failed write can keep it open.
        QCOMPARE(calls, (QStringList{"load 4", "load 10", "opened(0) 4", "save 4", "save 10", "apply 4", "apply 10",
                                     "hidden 4", "hidden 10"}));
        QCOMPARE(cache->opened_data, QVariant(42));
        // One copy: the second page sees what the first wrote, both apply the result.
        const settings::user_settings& stored = manager->user_settings();
        QCOMPARE(stored.cache.events.count, old_count + 1);
        QCOMPARE(stored.common.na_camera_check_interval, old_interval + 1);
        QCOMPARE(cache->applied, stored.write());
        QCOMPARE(recording->applied, stored.write());
        settings::user_settings seen_by_recording;
        seen_by_recording.read(recording->saved_before);
        QCOMPARE(seen_by_recording.cache.events.count, old_count + 1);
        QCOMPARE(seen_by_recording.common.na_camera_check_interval, old_interval);
        int stores = 0;
        for (const logs::record& r : testsupport::journal_records_since(mark, logs::category::core)) {
            if (!r.lines.isEmpty() && r.lines.first().startsWith(QLatin1String("Changed settings")))
                ++stores;
        }
        QCOMPARE(stores, 1);
        QTRY_VERIFY_WITH_TIMEOUT(!changed.isEmpty(), testsupport::event_deadline_ms);

        // The next run loads what was stored.
        calls.clear();
        QCOMPARE(run(window, page_ident::recording, QVariant(), {}, QStringLiteral("reject")), 0);
        QCOMPARE(cache->loaded, manager->user_settings().write());
        QCOMPARE(recording->loaded, manager->user_settings().write());
        QVERIFY(calls.contains(QStringLiteral("opened(0) 10")));
        QVERIFY(!calls.contains(QStringLiteral("opened(0) 4")));
    }

    // A Save whose file cannot be written (its folder's place taken by a plain file):
    // an error box names the file and the reason, the window stays open, nothing is
    // applied, and the settings in memory, the file and the next run hold what was
    // stored before.
    void failed_save_keeps_window_open()
    {
        SettingsWindow window;
        QStringList calls;
        ProbePage* cache = replace_with_probe(window, page_ident::cache, QStringLiteral("Проба 4"), &calls);
        cache->on_save = [](settings::user_settings& s) { s.cache.events.count += 7; };
        const QJsonObject before = manager->user_settings().write();
        const QString file = manager->user_file_path();
        QFile stored(file);
        QVERIFY(stored.open(QIODevice::ReadOnly));
        const QByteArray bytes_before = stored.readAll();
        stored.close();

        const QString folder = QFileInfo(file).absolutePath();
        const QString moved = folder + QStringLiteral(".moved");
        QVERIFY(QDir().rename(folder, moved));
        {
            QFile blocker(folder);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        QSignalSpy changed(manager, &settings::manager::changed);
        // Save is clicked from a loop of its own, so that the helper reaches the box.
        startup_test::modal_answers answers({QStringLiteral("none"), QStringLiteral("ok"), QStringLiteral("reject")});
        int shown_again = 0;
        answers.set_inspector([&](QWidget* shown) {
            if (qobject_cast<QMessageBox*>(shown) || !window.isVisible())
                return;
            if (++shown_again == 1) {
                QTimer::singleShot(0, &window, [&] {
                    window.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save)->click();
                });
            }
        });
        const int result = window.open_page(page_ident::cache, QVariant(), {});
        QVERIFY(QFile::remove(folder));
        QVERIFY(QDir().rename(moved, folder));

        QCOMPARE(result, 0);
        QCOMPARE(answers.seen.size(), 3);
        QCOMPARE(answers.seen.at(1).class_name, QStringLiteral("QMessageBox"));
        QCOMPARE(answers.seen.at(1).title, QStringLiteral("Сохранение настроек"));
        QCOMPARE(answers.seen.at(1).icon, int(QMessageBox::Critical));
        QVERIFY2(answers.seen.at(1).text.startsWith(
                     QStringLiteral("Не удалось сохранить настройки в файл \"%1\": ошибка записи (").arg(file)),
                 qPrintable(answers.seen.at(1).text));
        // The same window, still open after the box, then cancelled.
        QCOMPARE(shown_again, 2);
        calls.removeAll(QStringLiteral("tick 4"));
        QCOMPARE(calls, (QStringList{"load 4", "opened(0) 4", "save 4", "hidden 4"}));
        QCOMPARE(manager->user_settings().write(), before);
        QVERIFY(stored.open(QIODevice::ReadOnly));
        QCOMPARE(stored.readAll(), bytes_before);
        stored.close();
        QCoreApplication::processEvents();
        QCOMPARE(changed.count(), 0);

        // Reopened: the page shows what is stored.
        calls.clear();
        QCOMPARE(run(window, page_ident::cache, QVariant(), {}, QStringLiteral("reject")), 0);
        QCOMPARE(cache->loaded, before);
    }

    // Cancel, Escape and the title bar's close store nothing, even after a saved run.
    void cancelled_runs_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("cancel") << QStringLiteral("reject");
        QTest::newRow("escape") << QStringLiteral("escape");
        QTest::newRow("title bar close") << QStringLiteral("close");
    }

    void cancelled_runs()
    {
        QFETCH(QString, action);
        SettingsWindow window;
        QStringList calls;
        ProbePage* cache = replace_with_probe(window, page_ident::cache, QStringLiteral("Проба 4"), &calls);
        cache->on_save = [](settings::user_settings& s) { s.cache.events.count += 1; };
        QCOMPARE(run(window, page_ident::cache, QVariant(), {}, QStringLiteral("accept")), 1);
        QCoreApplication::processEvents();

        const QJsonObject before = manager->user_settings().write();
        QSignalSpy changed(manager, &settings::manager::changed);
        calls.clear();
        QCOMPARE(run(window, page_ident::cache, QVariant(), {}, action), 0);
        calls.removeAll(QStringLiteral("tick 4"));
        QCOMPARE(calls, (QStringList{"load 4", "opened(0) 4", "hidden 4"}));
        QCOMPARE(cache->loaded, before);
        QCOMPARE(manager->user_settings().write(), before);
        QCoreApplication::processEvents();
        QCOMPARE(changed.count(), 0);
        QVERIFY(!window.tick_timer()->isActive());
    }

    // Only the program's own shows and hides drive the tick and the hide hook.
    void spontaneous_events_change_nothing()
    {
        SettingsWindow window;
        QStringList calls;
        replace_with_probe(window, page_ident::cache, QStringLiteral("Проба 4"), &calls);
        // Delivered as the window system does (sendEvent would clear the flag).
        QShowEvent show;
        QSpontaneKeyEvent::setSpontaneous(&show);
        static_cast<QObject&>(window).event(&show);
        QVERIFY(!window.tick_timer()->isActive());

        bool ticking_after_hide = false;
        QCOMPARE(run(window, page_ident::cache, QVariant(), {}, QStringLiteral("reject"), nullptr,
                     [&](SettingsWindow& w) {
                         QHideEvent hide;
                         QSpontaneKeyEvent::setSpontaneous(&hide);
                         static_cast<QObject&>(w).event(&hide);
                         ticking_after_hide = w.tick_timer()->isActive();
                     }),
                 0);
        QVERIFY(ticking_after_hide);
        QCOMPARE(calls.count(QStringLiteral("hidden 4")), 1);
    }

    void unknown_page()
    {
        SettingsWindow window;
        QStringList calls;
        replace_with_probe(window, page_ident::cache, QStringLiteral("Проба 4"), &calls);
        const qint64 mark = testsupport::journal_mark();
        startup_test::modal_answers answers({});
        QCOMPARE(window.open_page(static_cast<page_ident>(99), QVariant(), {}), 0);
        QVERIFY(answers.seen.isEmpty());
        QVERIFY(calls.isEmpty());
        bool warned = false;
        for (const logs::record& r : testsupport::journal_records_since(mark, logs::category::core)) {
            if (r.level == logs::message_level::warning && r.lines.contains(QStringLiteral("No settings page with ID 99")))
                warned = true;
        }
        QVERIFY(warned);
    }

    void page_action_forwarded()
    {
        SettingsWindow window;
        auto* probe = replace_with_probe(window, page_ident::users, QStringLiteral("Проба 11"), nullptr);
        QSignalSpy actions(&window, &SettingsWindow::page_action);
        const settings::account account(QStringLiteral("127.0.0.1:2"), QStringLiteral("other"), QStringLiteral("pw"));
        emit probe->page_action(settings::ui::page_actions::change_account, QVariant::fromValue(account));
        QCOMPARE(actions.count(), 1);
        QCOMPARE(actions.at(0).at(0).value<settings::ui::page_actions>(), settings::ui::page_actions::change_account);
        QCOMPARE(actions.at(0).at(1).value<settings::account>().login, QStringLiteral("other"));
    }

    void unregistered_when_destroyed()
    {
        {
            SettingsWindow window;
            QVERIFY(styling::facility::instance()->targets().contains(QStringLiteral("Окно настроек")));
        }
        QVERIFY(!styling::facility::instance()->targets().contains(QStringLiteral("Окно настроек")));
        QVERIFY(!styling::facility::instance()->targets().contains(QStringLiteral("Окно настроек/Общее")));
    }
};

VELUNAR_TEST(settings_window_test)
#include "test_settings_window.moc"
