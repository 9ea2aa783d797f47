#include "debug/VJournalWindow.h"

#include "console/command.h"
#include "console/interpreter.h"
#include "core/logs/journal.h"
#include "debug/VJournalImport.h"
#include "debug/VJournalRecordInfo.h"
#include "debug/VJournalWindowHighlighter.h"
#include "settings/screen_fit.h"
#include "settings/manager.h"
#include "styling/facility.h"
#include "widgets/VCancelableProgress.h"
#include "widgets/VComboBox.h"
#include "widgets/VSearch.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QRegularExpression>
#include <QtGui/QClipboard>
#include <QtGui/QCloseEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QHideEvent>
#include <QtGui/QShowEvent>
#include <QtGui/QTextDocumentFragment>
#include <QtWidgets/QAction>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>

namespace debug {

void VJournalWindow::show_instance(bool standalone)
{
    // Never deleted: closing only hides it. Showing again neither raises nor
    // activates a window already shown.
    static VJournalWindow* const window = new VJournalWindow(standalone);
    window->show();
}

VJournalWindow::VJournalWindow(bool standalone_window, QWidget* parent, settings::manager* settings)
    : QMainWindow(parent)
    , mixins::console_handler(console::handler_type::logs_window)
    , mixins::logging::reader(logs::category::journal, QString())
    , standalone(standalone_window)
    , settings_source(settings ? settings : settings::manager::instance())
{
    setup_ui();
    console->hide();
    setup_status_bar();
    setup_filter_bar();

    connect(apply_btn, &QToolButton::clicked, this, [this] { apply_filter(); });
    connect(search_box, &VSearch::find, this, &VJournalWindow::find_text);
    connect(search_box, &VSearch::searching, this, &VJournalWindow::highlight_text);
    // The filter is read on the adding threads: it lives in two atomics.
    connect(levels_box, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] {
        filter_level = levels_box->currentData().toInt();
    });
    connect(source_box, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] {
        filter_source = source_box->currentData().toInt();
    });
    filter_level = levels_box->currentData().toInt();
    filter_source = source_box->currentData().toInt();
    loader.set_keep_blocks(pending_block_limit);

    import_dialog = new VJournalImport(this);
    connect_import();

    set_status_tips();
    set_stopped(false);
    details_dialog = new VJournalRecordInfo(this);

    // Read once; tool mode keeps the manager's defaults (nothing is loaded there).
    apply_settings(settings_source->debug_settings().windows.logging);

    highlighter = new VJournalWindowHighlighter(output->document());
    connect(&flush_timer, &QTimer::timeout, this, &VJournalWindow::flush_pending);
    connect(&counters_timer, &QTimer::timeout, this, &VJournalWindow::update_counters);
    counters_timer.setInterval(counters_interval_ms);
    flush_timer.start(flush_interval_ms);

    styling::facility::instance()->add(QStringLiteral("Журнал (логи)"), this,
                                       {QStringLiteral("global"), QStringLiteral("debug/VJournalWindow")});
    QMetaObject::connectSlotsByName(this);

    reload();
    if (standalone)
        act_close_and_detach->setVisible(false);
    // Stand-alone too: the console's replies are read in the view.
    registered = logs::journal::instance()->register_client(this);
}

VJournalWindow::~VJournalWindow()
{
    // Afterwards no reader call is running or will come (the journal's lock).
    if (registered)
        logs::journal::instance()->unregister_client(this);
}

void VJournalWindow::apply_settings(const settings::debug_settings::windows_::logging_& state)
{
    act_scroll->setChecked(state.autoscroll);
    act_reload_on_journal_clearing->setChecked(state.reload_on_clear);
    act_command_input->setChecked(state.console);
    output->set_autoscroll(state.autoscroll);
    act_cancel_import_on_exit->setChecked(state.cancel_import_on_close);
    act_word_wrap->setChecked(state.wordwrap);
    reload_on_clear = state.reload_on_clear;
    // At start a long word breaks too; the action later wraps at word boundaries only.
    output->setWordWrapMode(state.wordwrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    console->setVisible(state.console);
}

void VJournalWindow::store_settings(
    const std::function<void(settings::debug_settings::windows_::logging_&)>& modifier)
{
    // Tool mode writes no settings file.
    if (standalone)
        return;
    settings::debug_settings copy = settings_source->debug_settings();
    if (copy.read_only(false) || copy.windows.read_only(false) || copy.windows.logging.read_only(true))
        return;
    modifier(copy.windows.logging);
    settings_source->set_debug_settings(copy);
}

bool VJournalWindow::handle_command(const console::command& command, const QList<QVariant>& arguments,
                                    const QString& text)
{
    Q_UNUSED(arguments)
    if (command.id == 1) {
        close();
        return true;
    }
    unhandled_console_command(text);
    return false;
}

void VJournalWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (event->spontaneous())
        return;
    if (!standalone) {
        if (!registered)
            registered = logs::journal::instance()->register_client(this);
    } else if (!stopped) {
        set_stopped(true);
    }
    update_chars_label();
    update_counters();
    const settings::geometry stored = settings_source->debug_settings().windows.logging.geometry;
    setGeometry(settings::on_screen(stored.rect, size()));
    if (stored.maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
    if (!standalone)
        counters_timer.start();
}

void VJournalWindow::hideEvent(QHideEvent* event)
{
    QMainWindow::hideEvent(event);
    if (event->spontaneous())
        return;
    const bool maximized = isMaximized();
    const QRect rect = geometry();
    store_settings([maximized, rect](settings::debug_settings::windows_::logging_& state) {
        state.geometry.maximized = maximized;
        state.geometry.rect = rect;
    });
    if (act_cancel_import_on_exit->isChecked())
        loader.clear();
    counters_timer.stop();
}

void VJournalWindow::closeEvent(QCloseEvent* event)
{
    QMainWindow::closeEvent(event);
    if (event->isAccepted() && standalone)
        QCoreApplication::quit();
}

void VJournalWindow::on_act_cancel_import_on_exit_triggered(bool checked)
{
    store_settings([checked](settings::debug_settings::windows_::logging_& state) {
        state.cancel_import_on_close = checked;
    });
}

void VJournalWindow::on_act_close_and_detach_triggered()
{
    if (registered) {
        logs::journal::instance()->unregister_client(this);
        registered = false;
    }
    close();
}

void VJournalWindow::on_act_close_triggered()
{
    close();
}

void VJournalWindow::on_act_clear_journal_triggered()
{
    if (!standalone)
        logs::journal::instance()->clear();
}

void VJournalWindow::on_act_reload_on_journal_clearing_triggered(bool checked)
{
    reload_on_clear = checked;
    store_settings([checked](settings::debug_settings::windows_::logging_& state) {
        state.reload_on_clear = checked;
    });
}

void VJournalWindow::on_act_reload_list_triggered()
{
    reload();
}

void VJournalWindow::on_act_scroll_triggered(bool checked)
{
    output->set_autoscroll(checked);
    store_settings([checked](settings::debug_settings::windows_::logging_& state) { state.autoscroll = checked; });
}

void VJournalWindow::on_act_scroll_to_bottom_triggered()
{
    output->scroll_to_bottom();
}

void VJournalWindow::on_act_word_wrap_triggered(bool checked)
{
    output->setWordWrapMode(checked ? QTextOption::WordWrap : QTextOption::NoWrap);
    store_settings([checked](settings::debug_settings::windows_::logging_& state) { state.wordwrap = checked; });
}

void VJournalWindow::on_act_command_input_triggered(bool checked)
{
    console->setVisible(checked);
    if (checked)
        console->setFocus(Qt::OtherFocusReason);
    else
        output->setFocus(Qt::OtherFocusReason);
    store_settings([checked](settings::debug_settings::windows_::logging_& state) { state.console = checked; });
}

void VJournalWindow::on_act_copy_to_clipboard_triggered()
{
    const QTextCursor cursor = output->textCursor();
    const QString text = cursor.hasSelection() ? cursor.selection().toPlainText() : output->toPlainText();
    QGuiApplication::clipboard()->setText(text);
}

void VJournalWindow::on_act_copy_journal_screenshot_triggered()
{
    QGuiApplication::clipboard()->setPixmap(output->grab());
}

void VJournalWindow::on_console_returnPressed()
{
    const QString text = console->text();
    console->clear();
    console::interpreter::instance()->parse(text);
}

void VJournalWindow::on_output_info_request(logs::record_id_list ids)
{
    details_dialog->show_records(ids);
}

void VJournalWindow::find_text(const QString& text)
{
    const QRegularExpression pattern(text);
    if (text.isEmpty() || !pattern.isValid())
        return;
    if (output->find(pattern))
        return;
    const QTextCursor previous = output->textCursor();
    output->setTextCursor(QTextCursor(output->document()));
    if (!output->find(pattern))
        output->setTextCursor(previous);
}

void VJournalWindow::highlight_text(const QString& text)
{
    if (output->document()->characterCount() > highlight_limit)
        return;
    highlighter->search_text = text;
    highlighter->rehighlight();
}

} // namespace debug
