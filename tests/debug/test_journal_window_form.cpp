#include "debug/VJournalWindowHighlighter.h"
#include "debug_settings_scope.h"
#include "journal_window_support.h"
#include "support/test_support.h"
#include "widgets/VComboBox.h"
#include "widgets/VSearch.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolButton>

using debug::VJournalTextWidget;
using debug::VJournalWindow;
using namespace journaltest;

namespace {

VComboBox* box(const QWidget& window, const char* name)
{
    return window.findChild<VComboBox*>(QString::fromLatin1(name));
}

// Selects the item of the box by its text.
void choose(const QWidget& window, const char* name, const QString& text)
{
    VComboBox* combo = box(window, name);
    const int index = combo->findText(text);
    QVERIFY(index >= 0);
    combo->setCurrentIndex(index);
}

QString menu_of(QAction* action)
{
    for (QWidget* w : action->associatedWidgets()) {
        if (qobject_cast<QMenu*>(w))
            return w->objectName();
    }
    return QString();
}

void apply(const QWidget& window)
{
    window.findChild<QToolButton*>(QStringLiteral("apply_btn"))->click();
}

QByteArray file_bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class journal_window_form_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QApplication::setQuitOnLastWindowClosed(false);
        journal()->set_stdout_enabled(false);
    }

    void actions_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tip");
        QTest::addColumn<bool>("checkable");
        QTest::addColumn<QString>("menu");
        QTest::newRow("import") << "act_import" << "Импорт журнала…" << "Импорт журнала, экспортированного ранее"
                                << false << "menu_journal";
        QTest::newRow("close and detach")
            << "act_close_and_detach" << "Закрыть и отключить"
            << "Закрыть окно и отключить его от журнала (приём новых записей прекратится)" << false << "menu_journal";
        QTest::newRow("close") << "act_close" << "Закрыть" << "Закрыть окно" << false << "menu_journal";
        QTest::newRow("copy") << "act_copy_to_clipboard" << "Копировать в буфер"
                              << "Копировать выделенные строки (весь журнал — если выделения нет)" << false
                              << "menu_records";
        QTest::newRow("snapshot") << "act_copy_journal_screenshot" << "Копировать снимок журнала"
                                  << "Копировать снимок видимого журнала в буфер обмена" << false << "menu_records";
        QTest::newRow("reload") << "act_reload_list" << "Перезагрузить список"
                                << "Загрузить заново список записей журнала" << false << "menu_records";
        QTest::newRow("to bottom") << "act_scroll_to_bottom" << "Перейти в конец" << "Перейти в конец списка"
                                   << false << "menu_records";
        QTest::newRow("clear") << "act_clear_journal" << "Очистить" << "Очистить записи в хранилище" << false
                               << "menu_records_journal";
        QTest::newRow("scroll") << "act_scroll" << "Прокручивать" << "Прокручивать список при добавлении записей"
                                << true << "menu_settings";
        QTest::newRow("wrap") << "act_word_wrap" << "Перенос длинных строк"
                              << "Перенос текста для строк с большой шириной" << true << "menu_settings";
        QTest::newRow("reload on clearing")
            << "act_reload_on_journal_clearing" << "Перезагружать при очистке хранилища"
            << "Перезагружать список записей при очистке хранилища" << true << "menu_settings";
        // Without a tool tip of its own, Qt shows the text.
        QTest::newRow("cancel import") << "act_cancel_import_on_exit" << "Останавливать импорт при выходе"
                                       << "Останавливать импорт при выходе" << true << "menu_settings";
        QTest::newRow("command line") << "act_command_input" << "Отображение строки команд"
                                      << "Отображение строки команд" << true << "menu_settings";
    }

    void actions()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QString, tip);
        QFETCH(bool, checkable);
        QFETCH(QString, menu);
        VJournalWindow window(false);
        QCOMPARE(window.findChildren<QAction*>(QRegularExpression(QStringLiteral("^act_"))).size(), 13);
        QAction* a = action(window, name.toLatin1().constData());
        QVERIFY(a);
        QCOMPARE(a->text(), text);
        QCOMPARE(a->toolTip(), tip);
        QCOMPARE(a->isCheckable(), checkable);
        QCOMPARE(menu_of(a), menu);
    }

    void form()
    {
        VJournalWindow window(false);
        QCOMPARE(window.objectName(), QStringLiteral("VJournalWindow"));
        QCOMPARE(window.windowTitle(), QStringLiteral("Журнал сообщений"));
        QCOMPARE(window.size(), QSize(800, 600));
        QVERIFY(window.findChild<QLineEdit*>(QStringLiteral("console"))->isHidden());
        VComboBox* sources = box(window, "source_box");
        QCOMPARE(sources->count(), 31);
        int separators = 0;
        for (int i = 0; i < sources->count(); ++i) {
            if (sources->itemData(i, Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator"))
                ++separators;
        }
        QCOMPARE(separators, 3);
        QCOMPARE(sources->currentText(), QStringLiteral("Любой"));
        QCOMPARE(box(window, "levels_box")->currentText(), QStringLiteral("Отслеживание"));
        QCOMPARE(box(window, "levels_box")->count(), 7);
        QCOMPARE(label_text(window, "state_label"), QStringLiteral("Приём"));
    }

    // Settings of the debug file applied once, toggles stored unless read-only.
    void settings_applied_and_stored_data()
    {
        QTest::addColumn<bool>("read_only");
        QTest::newRow("writable") << false;
        QTest::newRow("read-only section") << true;
    }

    void settings_applied_and_stored()
    {
        QFETCH(bool, read_only);
        debugtest::settings_scope s;
        s.debug([&](settings::debug_settings& d) {
            d.windows.logging.autoscroll = false;
            d.windows.logging.console = true;
            d.windows.logging.wordwrap = true;
            d.windows.logging.read_only_flag = read_only;
        });
        const QByteArray before = file_bytes(s.manager->debug_file_path());
        VJournalWindow window(false, nullptr, s.manager.get());
        QVERIFY(!action(window, "act_scroll")->isChecked());
        QVERIFY(!output(window)->is_autoscroll());
        QVERIFY(!window.findChild<QLineEdit*>(QStringLiteral("console"))->isHidden());
        QCOMPARE(output(window)->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);

        action(window, "act_word_wrap")->trigger();
        QCOMPARE(output(window)->wordWrapMode(), QTextOption::NoWrap);
        QCOMPARE(s.manager->debug_settings().windows.logging.wordwrap, read_only);
        action(window, "act_word_wrap")->trigger();
        QCOMPARE(output(window)->wordWrapMode(), QTextOption::WordWrap);
        action(window, "act_scroll")->trigger();
        QVERIFY(output(window)->is_autoscroll());
        QCOMPARE(s.manager->debug_settings().windows.logging.autoscroll, !read_only);
        if (read_only)
            QCOMPARE(file_bytes(s.manager->debug_file_path()), before);
        else
            QVERIFY(s.manager->debug_settings().windows.logging.wordwrap);
    }

    void geometry_restored()
    {
        debugtest::settings_scope s;
        s.debug([](settings::debug_settings& d) { d.windows.logging.geometry.rect = QRect(50, 60, 700, 500); });
        VJournalWindow window(false, nullptr, s.manager.get());
        window.show();
        QCOMPARE(window.geometry().size(), QSize(700, 500));
        window.resize(640, 480);
        window.hide();
        QCOMPARE(s.manager->debug_settings().windows.logging.geometry.rect.size(), QSize(640, 480));
        window.resize(300, 300);
        window.show();
        QCOMPARE(window.geometry().size(), QSize(640, 480));
    }

    void live_filter_data()
    {
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("record_level");
        QTest::addColumn<int>("record_category");
        QTest::addColumn<bool>("shown");
        QTest::newRow("all, trace") << "Отслеживание" << "Любой" << 0 << int(logs::category::core) << true;
        QTest::newRow("all, critical") << "Отслеживание" << "Любой" << 6 << int(logs::category::player) << true;
        QTest::newRow("error, warning") << "Ошибка" << "Любой" << 4 << int(logs::category::core) << false;
        QTest::newRow("error, error") << "Ошибка" << "Любой" << 5 << int(logs::category::core) << true;
        QTest::newRow("error, critical") << "Ошибка" << "Любой" << 6 << int(logs::category::core) << true;
        QTest::newRow("player, player") << "Отслеживание" << "Плеер" << 3 << 12 << true;
        QTest::newRow("player, core") << "Отслеживание" << "Плеер" << 3 << int(logs::category::core) << false;
    }

    void live_filter()
    {
        QFETCH(QString, level);
        QFETCH(QString, source);
        QFETCH(int, record_level);
        QFETCH(int, record_category);
        QFETCH(bool, shown);
        VJournalWindow window(false);
        settle(window);
        choose(window, "levels_box", level);
        choose(window, "source_box", source);
        const QString text = QStringLiteral("Filtered %1").arg(QTest::currentDataTag());
        journal()->add(static_cast<logs::message_level>(record_level), record_category, QStringLiteral("test"),
                       QStringLiteral("filter"), text, 0);
        window.flush_pending();
        QCOMPARE(shows(window, text), shown);
    }

    // The filter is tested anew for every change; a reload remembers no ids.
    void changes_after_reload()
    {
        const qint64 before = journal()->info(logs::category::core, QStringLiteral("test"), QStringLiteral("old"),
                                              QStringLiteral("Reloaded record"), 0);
        VJournalWindow window(false);
        settle(window);
        QCOMPARE(view_lines(window).filter(QStringLiteral("Reloaded record")).size(), 1);
        journal()->update_record(before, QStringLiteral("Reloaded record changed"));
        window.flush_pending();
        QCOMPARE(view_lines(window).filter(QStringLiteral("Reloaded record")).size(), 2);

        choose(window, "levels_box", QStringLiteral("Ошибка"));
        const qint64 failed = journal()->info(logs::category::core, QStringLiteral("test"), QStringLiteral("late"),
                                              QStringLiteral("Failed when added"), 0);
        window.flush_pending();
        QVERIFY(!shows(window, QStringLiteral("Failed when added")));
        choose(window, "levels_box", QStringLiteral("Отслеживание"));
        journal()->update_record(failed, QStringLiteral("Failed when added, passes now"));
        window.flush_pending();
        QVERIFY(shows(window, QStringLiteral("Failed when added, passes now")));

        const qint64 live = journal()->info(logs::category::core, QStringLiteral("test"), QStringLiteral("live"),
                                            QStringLiteral("Shown live"), 0);
        window.flush_pending();
        choose(window, "source_box", QStringLiteral("Плеер"));
        journal()->update_record(live, QStringLiteral("Shown live, changed"));
        window.flush_pending();
        QVERIFY(shows(window, QStringLiteral("Shown live")));
        QVERIFY(!shows(window, QStringLiteral("Shown live, changed")));
    }

    void detached_until_shown()
    {
        VJournalWindow window(false);
        window.show();
        settle(window);
        action(window, "act_close_and_detach")->trigger();
        QVERIFY(!window.isVisible());
        journal()->info(logs::category::core, QStringLiteral("test"), QStringLiteral("d"),
                        QStringLiteral("While detached"), 0);
        window.show();
        journal()->info(logs::category::core, QStringLiteral("test"), QStringLiteral("d"),
                        QStringLiteral("After showing again"), 0);
        window.flush_pending();
        QVERIFY(!shows(window, QStringLiteral("While detached")));
        QVERIFY(shows(window, QStringLiteral("After showing again")));
        QCOMPARE(label_text(window, "state_label"), QStringLiteral("Приём"));
    }

    void copies()
    {
        journal()->info(logs::category::core, QStringLiteral("test"), QStringLiteral("c"),
                        QStringLiteral("Copied whole"), 0);
        VJournalWindow window(false);
        window.show();
        settle(window);
        output(window)->setTextCursor(QTextCursor(output(window)->document()));
        action(window, "act_copy_to_clipboard")->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), output(window)->toPlainText());
        QVERIFY(QGuiApplication::clipboard()->text().contains(QStringLiteral("Copied whole")));
        action(window, "act_copy_journal_screenshot")->trigger();
        QCOMPARE(QGuiApplication::clipboard()->pixmap().size(), output(window)->size());
    }

    void journal_cleared_data()
    {
        QTest::addColumn<bool>("reload_on_clear");
        QTest::newRow("kept") << false;
        QTest::newRow("rebuilt") << true;
    }

    void journal_cleared()
    {
        QFETCH(bool, reload_on_clear);
        journal()->info(logs::category::core, QStringLiteral("test"), QStringLiteral("k"),
                        QStringLiteral("Before clearing"), 0);
        VJournalWindow window(false);
        settle(window);
        if (action(window, "act_reload_on_journal_clearing")->isChecked() != reload_on_clear)
            action(window, "act_reload_on_journal_clearing")->trigger();
        action(window, "act_clear_journal")->trigger();
        settle(window);
        QCOMPARE(shows(window, QStringLiteral("Before clearing")), !reload_on_clear);
        if (reload_on_clear)
            QVERIFY(view_lines(window).size() <= 1);
    }

    // Highlighting stops above a million characters, the stored search text too.
    void search_limit()
    {
        VJournalWindow window(false);
        settle(window);
        auto* highlighter = output(window)->document()->findChild<debug::VJournalWindowHighlighter*>();
        QVERIFY(highlighter);
        auto* input = window.findChild<VSearch*>(QStringLiteral("search_box"))->findChild<QLineEdit*>();
        // 999 999 characters in lines of 100: the document counts one more.
        const QString line = QString(99, QLatin1Char('b'));
        const QString text = QString(line + QLatin1Char('\n')).repeated(9999) + line;
        output(window)->setPlainText(text);
        QCOMPARE(output(window)->document()->characterCount(), VJournalWindow::highlight_limit);
        input->setText(QStringLiteral("zz"));
        QCOMPARE(highlighter->search_text, QStringLiteral("zz"));
        output(window)->setPlainText(text + QLatin1Char('b'));
        QCOMPARE(output(window)->document()->characterCount(), VJournalWindow::highlight_limit + 1);
        input->setText(QStringLiteral("yy"));
        QCOMPARE(highlighter->search_text, QStringLiteral("zz"));
    }

    void find_cycles()
    {
        VJournalWindow window(false);
        settle(window);
        output(window)->setPlainText(QStringLiteral("one needle\ntwo\nthree needle"));
        auto* search = window.findChild<VSearch*>(QStringLiteral("search_box"));
        emit search->find(QStringLiteral("needle"));
        QCOMPARE(output(window)->textCursor().selectionStart(), 4);
        emit search->find(QStringLiteral("needle"));
        QCOMPARE(output(window)->textCursor().selectionStart(), 21);
        emit search->find(QStringLiteral("needle"));
        QCOMPARE(output(window)->textCursor().selectionStart(), 4);
        emit search->find(QStringLiteral("missing"));
        QCOMPARE(output(window)->textCursor().selectionStart(), 4);
    }
};

VELUNAR_TEST(journal_window_form_test)
#include "test_journal_window_form.moc"
