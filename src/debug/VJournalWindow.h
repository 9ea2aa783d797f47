// The journal viewer: the application journal's records drawn live in a journal
// text view, filtered by level and source, searched and highlighted, copied, shown
// in detail, and saved journal files imported into it; a debug-console line below.
// One window per process (show_instance), kept for the life of the process.
#pragma once

#include "console/console_handler.h"
#include "core/logs/importer.h"
#include "core/logs/record.h"
#include "core/logs/record_id_list.h"
#include "core/mixins/logging/reader.h"
#include "debug/VJournalTextWidget.h"
#include "debug/lazy_loader.h"
#include "settings/debug_settings.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QMutex>
#include <QtCore/QTimer>
#include <QtWidgets/QMainWindow>

#include <atomic>
#include <functional>
#include <set>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QToolBar;
class QToolButton;
class VCancelableProgress;
class VComboBox;
class VSearch;

namespace settings {
class manager;
}
namespace utils {
class clock;
}

namespace debug {

class VJournalImport;
class VJournalRecordInfo;
class VJournalWindowHighlighter;

class VJournalWindow : public QMainWindow, public mixins::console_handler, public mixins::logging::reader
{
    Q_OBJECT

public:
    // How often waiting records are drawn, and how long one flush may draw: the
    // rest waits for the next flush, so that the GUI keeps answering while the
    // journal takes records as fast as it can.
    static constexpr int flush_interval_ms = 100;
    static constexpr int flush_budget_ms = 50;
    // Records taken out of `pending` at a time while a flush draws.
    static constexpr int flush_portion = 100;
    // Blocks' worth of records waiting at most: what the view keeps, less its
    // empty last block and the line that counts the records left out. Beyond
    // it the oldest waiting records are left out.
    static constexpr qint64 pending_block_limit = VJournalTextWidget::max_blocks - 2;
    // Ids read from the journal at a time by a reload, each slice under a short lock.
    static constexpr qint64 reload_slice = 10000;
    // "Применить фильтр" rebuilds the view in turns of at most this long, removing
    // the old text reload_removal blocks at a time.
    static constexpr int reload_turn_ms = 12;
    static constexpr int reload_removal = 1000;
    // Largest document the search highlights, in characters.
    static constexpr int highlight_limit = 1000000;
    static constexpr int counters_interval_ms = 1000;
    // The source box's value for any category.
    static constexpr int any_source = 1000;
    // How long a new import waits for the previous one to notice its cancel.
    static constexpr int import_stop_wait_ms = 5000;
    // How long the window takes imported records at a time: the importer hands a
    // whole file over at once, and the rest is taken at the next turn of the loop.
    static constexpr int chunk_budget_ms = 20;
    static constexpr int chunk_pause_ms = 1;

    // Creates the window on first use and shows it. Standalone: the viewer is the
    // whole program and closing it ends the application. A later argument is ignored.
    static void show_instance(bool standalone);

    // settings: where the window's state is kept (null: the program's manager).
    explicit VJournalWindow(bool standalone, QWidget* parent = nullptr, settings::manager* settings = nullptr);
    ~VJournalWindow() override;

    // mixins::console_handler: "exit" closes the window.
    bool handle_command(const console::command& command, const QList<QVariant>& arguments,
                        const QString& text) override;

    // mixins::logging::reader: called on the adding thread with the journal's lock
    // held; they only queue a copy of the record (take_added keeps the journal's).
    void cleared() override;
    void record_added(const logs::record& r) override;
    void take_added(logs::record&& r) override;
    void record_updated(const logs::record& r) override;

    // Draws waiting records for up to flush_budget_ms (flush_timer's job). Nothing
    // while stopped or while a reload is being drawn.
    void flush_pending();
    // Rebuilds the view from the journal with the chosen level and source.
    void reload();
    // Whether a record passes the chosen level and source (any thread).
    bool accepts(const logs::record& r) const;
    // Whether a record reaches the view: live ones that pass the filter; stand-alone,
    // the console's own (any thread).
    bool takes(const logs::record& r) const;
    bool is_stopped() const { return stopped; }
    bool is_standalone() const { return standalone; }

    // The clock that times a flush's drawing (nullptr: the system clock).
    void set_clock(utils::clock* clock);
    // Called each time a flush draws a portion, outside every lock of the window.
    void set_draw_hook(std::function<void()> hook);
    // Records waiting to be drawn.
    int pending_count();
    // Ids of the records drawn live, whose changes are drawn in place.
    const std::set<qint64>& shown() const { return shown_ids; }
    // What feeds imported and reloaded records into the view.
    lazy_loader& records_loader() { return loader; }
    logs::importer& journal_importer() { return importer; }
    // Imported records wait for the next turn that takes them.
    bool chunks_waiting() const { return chunks_scheduled; }
    VJournalImport* import_window() const { return import_dialog; }
    VJournalRecordInfo* details_window() const { return details_dialog; }

    // What the live path did so far: flushes that drew, records drawn (appended or
    // replaced) and records left out.
    struct flush_figures {
        qint64 flushes = 0;
        qint64 drawn = 0;
        qint64 skipped = 0;
    };
    const flush_figures& figures() const { return counted; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private slots:
    void on_act_import_triggered();
    void on_act_cancel_import_on_exit_triggered(bool checked);
    void on_act_close_and_detach_triggered();
    void on_act_close_triggered();
    void on_act_clear_journal_triggered();
    void on_act_reload_on_journal_clearing_triggered(bool checked);
    void on_act_reload_list_triggered();
    void on_act_scroll_triggered(bool checked);
    void on_act_scroll_to_bottom_triggered();
    void on_act_word_wrap_triggered(bool checked);
    void on_act_command_input_triggered(bool checked);
    void on_act_copy_to_clipboard_triggered();
    void on_act_copy_journal_screenshot_triggered();
    void on_console_returnPressed();
    void on_output_info_request(logs::record_id_list ids);

private:
    // A record waiting to be drawn, after `skipped_before` records left out.
    // `added`: it came as a new record, not as a change.
    struct waiting {
        logs::record r;
        qint64 skipped_before = 0;
        bool added = false;
    };

    void setup_ui();
    void setup_status_bar();
    void setup_filter_bar();
    void set_status_tips();
    void apply_settings(const settings::debug_settings::windows_::logging_& state);
    void connect_import();

    // Queues a record the filter takes (the callers check it, before any copy).
    void receive(logs::record&& r, bool added);
    // Draws records taken out of `pending`: new ones appended, shown ones replaced.
    void draw(const QList<waiting>& portion);
    // Ids too far behind the newest for the journal to still hold their records.
    void forget_old_ids();
    void clear_pending();

    // Without empty_view the caller empties the view itself.
    void set_stopped(bool value, bool empty_view = true);
    // The reload as steps: each call one turn (of reload_turn_ms when in_turns, else
    // the whole), true once done; empty in stand-alone mode.
    std::function<bool()> reload_steps(bool in_turns);
    void apply_filter();
    // The loader draws its portions into the view (and refreshes the counters).
    void draw_through_loader(bool with_counters);
    void update_chars_label();
    void update_counters();
    void find_text(const QString& text);
    void highlight_text(const QString& text);
    void store_settings(const std::function<void(settings::debug_settings::windows_::logging_&)>& modifier);

    // Import handlers, on the GUI thread.
    void take_chunks();
    void import_stage_changed(logs::importer::import_stage stage);
    void show_loading(uint left, uint total);
    // Ends an import still running: bounded wait, its records and queued signals dropped.
    void drop_running_import();

    bool standalone;
    bool registered = false;
    std::atomic<bool> stopped{false};
    bool reload_on_clear = false;
    // An import feeds the view; chunks and stages of an ended one are dropped.
    bool importing = false;
    // Signals of a dropped import still queued are being discarded.
    bool discarding = false;
    // A turn of take_chunks waits for its timer to take what the last one left.
    bool chunks_scheduled = false;
    // The newest id a reload read; a later "added" of an id up to it was drawn by it.
    qint64 reloaded_to = 0;
    // The filter, read on the adding threads.
    std::atomic<int> filter_level{0};
    std::atomic<int> filter_source{any_source};
    settings::manager* settings_source;

    VJournalTextWidget* output = nullptr;
    QLineEdit* console = nullptr;
    VJournalWindowHighlighter* highlighter = nullptr;

    QAction* act_import = nullptr;
    QAction* act_close_and_detach = nullptr;
    QAction* act_close = nullptr;
    QAction* act_copy_to_clipboard = nullptr;
    QAction* act_copy_journal_screenshot = nullptr;
    QAction* act_reload_list = nullptr;
    QAction* act_scroll_to_bottom = nullptr;
    QAction* act_clear_journal = nullptr;
    QAction* act_scroll = nullptr;
    QAction* act_word_wrap = nullptr;
    QAction* act_reload_on_journal_clearing = nullptr;
    QAction* act_cancel_import_on_exit = nullptr;
    QAction* act_command_input = nullptr;
    QToolBar* main_toolbar = nullptr;
    QToolBar* filter_toolbar = nullptr;

    QLabel* spare_label = nullptr;
    QLabel* records_label = nullptr;
    QLabel* chars_label = nullptr;
    VCancelableProgress* status_loader = nullptr;
    QLabel* memory_label = nullptr;
    QLabel* state_label = nullptr;
    QToolButton* apply_btn = nullptr;
    VComboBox* levels_box = nullptr;
    VComboBox* source_box = nullptr;
    VSearch* search_box = nullptr;

    logs::importer importer;
    lazy_loader loader;
    VJournalImport* import_dialog = nullptr;
    VJournalRecordInfo* details_dialog = nullptr;

    QMutex pending_mutex;
    // Guarded by pending_mutex: the waiting records in arrival order, one entry per
    // record id (a later change replaces the copy), their positions as serial
    // numbers (the first entry's is first_serial) and their blocks' worth.
    QList<waiting> pending;
    QHash<qint64, qint64> pending_serials;
    qint64 first_serial = 0;
    qint64 pending_blocks = 0;

    std::set<qint64> shown_ids;
    QTimer flush_timer;
    QTimer counters_timer;
    utils::clock* clock = nullptr;
    std::function<void()> draw_hook;
    bool flushing = false;
    // What laying out and highlighting took per record drawn, over the last flushes.
    double end_cost_ns = 0;
    flush_figures counted;
};

} // namespace debug
