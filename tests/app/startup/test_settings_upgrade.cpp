// The configuration upgrade window: its pages, buttons, version tabs and change
// notes as a user sees them.
#include "modal_answers.h"

#include "app/startup/VSettingsUpgrade.h"
#include "app/startup/web_engine.h"
#include "core/utils/desktop.h"
#include "support/test_support.h"

#include <QtCore/QStandardPaths>
#include <QtGui/QColor>
#include <QtTest/QtTest>
#include <QtWebEngineWidgets/QWebEngineView>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>

using namespace startup_test;

static const int web_engine_prepared = testsupport::register_before_application(startup::prepare_web_engine);

namespace {

// Tags of the page body's children: headings and blocks with their text, lists
// with their item count ("H1:Версия 3|UL:1"); then the body's background colour
// and, when there is one, the error block's text colour.
const QString describe_script = QStringLiteral(
    "[Array.from(document.body.children).map(function(e) {"
    "  if (e.tagName === 'H1' || e.tagName === 'DIV') return e.tagName + ':' + e.textContent;"
    "  if (e.tagName === 'UL') return 'UL:' + e.children.length;"
    "  return e.tagName; }).join('|'),"
    " getComputedStyle(document.body).backgroundColor,"
    " document.querySelector('.error') ? getComputedStyle(document.querySelector('.error')).color : '']");

const QString page_background = QStringLiteral("rgb(29, 31, 33)");
const QString error_orange = QStringLiteral("rgb(255, 165, 0)");

// What the window showed while it was open.
struct shown {
    QString page;  // object name of the stack's current page
    QString ok, cancel, range, message;
    bool tab_bar = false, data_button = false, cancel_default = false;
    // The window's own sheet: every constant resolved, large buttons, orange warnings.
    bool sheet_resolved = false;
    QSize ok_size;
    QColor warning_colour;
    QStringList tabs;
    QStringList summary;      // describe_script of the summary view
    QList<QStringList> notes; // describe_script of each version tab
};

QStringList describe(QWebEngineView* view)
{
    return page_value(view, describe_script).toStringList();
}

shown look_at(QWidget* window)
{
    shown s;
    s.page = window->findChild<QStackedWidget*>(QStringLiteral("stack"))->currentWidget()->objectName();
    auto* buttons = window->findChild<QDialogButtonBox*>(QStringLiteral("buttons"));
    s.ok = buttons->button(QDialogButtonBox::Ok)->text();
    s.cancel = buttons->button(QDialogButtonBox::Cancel)->text();
    s.cancel_default = buttons->button(QDialogButtonBox::Cancel)->isDefault();
    s.sheet_resolved = !window->styleSheet().isEmpty() && !window->styleSheet().contains(QStringLiteral("var("));
    s.ok_size = buttons->button(QDialogButtonBox::Ok)->size();
    s.warning_colour =
        window->findChild<QLabel*>(QStringLiteral("page_upgrade_warning_l"))->palette().color(QPalette::WindowText);
    s.range = window->findChild<QLabel*>(QStringLiteral("range_l"))->text();
    s.message = window->findChild<QLabel*>(QStringLiteral("page_upgrade_message_l"))->text();
    s.data_button = window->findChild<QPushButton*>(QStringLiteral("data_btn"))->isVisibleTo(window);
    auto* tabs = window->findChild<QTabWidget*>(QStringLiteral("page_upgrade_changes"));
    s.tab_bar = !tabs->tabBar()->isHidden();
    for (int i = 0; i < tabs->count(); ++i)
        s.tabs << tabs->tabText(i);
    s.summary = describe(window->findChild<QWebEngineView*>(QStringLiteral("page_upgrade_tab_summary_text")));
    for (int i = 1; i < tabs->count(); ++i)
        s.notes << describe(qobject_cast<QWebEngineView*>(tabs->widget(i)));
    return s;
}

struct window_run {
    VSettingsUpgrade::result result;
    shown seen;
    QStringList titles;
    QString folder; // of the user settings file
};

// Runs the window of the step for a user file in a fresh folder, ticks its delete
// box when asked, looks at it while it is open and answers it with the action.
window_run run_window(int to, int from, const QString& action, bool tick_delete = false)
{
    testsupport::temp_dir dir;
    window_run run;
    run.folder = dir.path();
    modal_answers answers({action});
    answers.set_inspector([&](QWidget* window) {
        window->findChild<QCheckBox*>(QStringLiteral("page_import_delete"))->setChecked(tick_delete);
        run.seen = look_at(window);
    });
    run.result = VSettingsUpgrade::ask(to, from, dir.file(QStringLiteral("velunar.user.json")));
    for (const modal_record& r : answers.seen)
        run.titles << r.title;
    return run;
}

} // namespace

class settings_upgrade_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Q_UNUSED(web_engine_prepared)
        // The window registers with the program's style registry, which reads the
        // program's settings manager: keep it out of the user's folders.
        QStandardPaths::setTestModeEnabled(true);
    }

    void upgrade_one_step()
    {
        // Ticking the import page's box means nothing on the upgrade page.
        const window_run run = run_window(3, 2, QStringLiteral("accept"), true);
        const shown& s = run.seen;

        QVERIFY(run.result.accepted);
        QVERIFY(run.result.upgrade_mode);
        QVERIFY(!run.result.delete_legacy_data);
        QCOMPARE(run.titles, QStringList{QStringLiteral("Обновление файла конфигурации")});
        QCOMPARE(s.page, QStringLiteral("page_upgrade"));
        QCOMPARE(s.ok, QStringLiteral("Применить"));
        QCOMPARE(s.cancel, QStringLiteral("Отмена"));
        QVERIFY(s.cancel_default);
        QVERIFY(s.sheet_resolved);
        QVERIFY2(s.ok_size.width() >= 120 && s.ok_size.height() >= 36, qPrintable(QString::number(s.ok_size.height())));
        QCOMPARE(s.warning_colour, QColor(0xff, 0xa5, 0x00));
        QVERIFY(s.data_button);
        QCOMPARE(s.range, QStringLiteral("Обновление с версии 2 до 3"));
        QVERIFY(s.message.contains(QStringLiteral("<span style=\" color:#00bb77;\">velunar.user.json.2</span>")));
        QVERIFY(!s.message.contains(run.folder));
        QVERIFY(!s.tab_bar);
        QCOMPARE(s.tabs, (QStringList{QStringLiteral("Все"), QStringLiteral("2 до 3")}));
        // The summary and the version's own tab, styled by the pages' sheet.
        const QStringList v3{QStringLiteral("H1:Версия 3|UL:1"), page_background, QString()};
        QCOMPARE(s.summary, v3);
        QCOMPARE(s.notes, QList<QStringList>{v3});
    }

    void upgrade_two_steps()
    {
        const window_run run = run_window(3, 1, QStringLiteral("reject"));
        const shown& s = run.seen;

        QVERIFY(!run.result.accepted);
        QVERIFY(run.result.upgrade_mode);
        QVERIFY(s.tab_bar);
        QCOMPARE(s.tabs, (QStringList{QStringLiteral("Все"), QStringLiteral("2 до 3"), QStringLiteral("1 до 2")}));
        QCOMPARE(s.summary, (QStringList{QStringLiteral("H1:Версия 2|UL:3|HR|H1:Версия 3|UL:1"), page_background, QString()}));
        QCOMPARE(s.notes, (QList<QStringList>{{QStringLiteral("H1:Версия 3|UL:1"), page_background, QString()},
                                              {QStringLiteral("H1:Версия 2|UL:3"), page_background, QString()}}));
        QVERIFY(s.message.contains(QStringLiteral(">velunar.user.json.1<")));
        QCOMPARE(s.range, QStringLiteral("Обновление с версии 1 до 3"));
    }

    // A version without change notes says so in its tab and in the summary.
    void missing_notes()
    {
        const window_run run = run_window(4, 3, QStringLiteral("close"));
        const shown& s = run.seen;

        QVERIFY(!run.result.accepted);
        const QStringList error{QStringLiteral("H1:Версия 4|DIV:Отсутствует страница документации для версии 4"),
                                page_background, error_orange};
        QCOMPARE(s.tabs, (QStringList{QStringLiteral("Все"), QStringLiteral("3 до 4")}));
        QCOMPARE(s.summary, error);
        QCOMPARE(s.notes, QList<QStringList>{error});
    }

    void import_page()
    {
        const window_run run = run_window(3, 0, QStringLiteral("reject"), true);
        const shown& s = run.seen;

        QVERIFY(!run.result.accepted);
        QVERIFY(!run.result.upgrade_mode);
        QVERIFY(run.result.delete_legacy_data);
        QCOMPARE(s.page, QStringLiteral("page_import"));
        QCOMPARE(s.ok, QStringLiteral("Импорт"));
        QCOMPARE(s.cancel, QStringLiteral("Пропустить"));
        QVERIFY(s.cancel_default);
        QVERIFY(!s.data_button);
    }

    // "Данные" opens the folder of the user settings file.
    void data_button_opens_folder()
    {
        testsupport::temp_dir dir;
        const QString file = dir.file(QStringLiteral("velunar.user.json"));
        QVERIFY(dir.write(QStringLiteral("velunar.user.json"), "{}"));
        QList<QUrl> opened;
        QStringList shown_items;
        utils::desktop_calls calls;
        calls.open_url = [&](const QUrl& url) {
            opened << url;
            return true;
        };
        calls.show_in_folder = [&](const QString& path) {
            shown_items << path;
            return true;
        };
        calls.play_sound = [](const QString&) {};
        const utils::desktop_calls previous = utils::set_desktop_calls(calls);

        VSettingsUpgrade window(3, 2, file);
        window.findChild<QPushButton*>(QStringLiteral("data_btn"))->click();
        utils::set_desktop_calls(previous);

        QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(dir.path())});
        QVERIFY(shown_items.isEmpty());
    }
};

VELUNAR_TEST(settings_upgrade_test)
#include "test_settings_upgrade.moc"
