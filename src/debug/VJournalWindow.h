// The journal viewer: the application journal's records drawn live in a journal
// text view, and a debug-console line below it. One window per process
// (show_instance), kept for the life of the process.
#pragma once

#include "console/console_handler.h"
#include "core/logs/record.h"
#include "core/mixins/logging/reader.h"
#include "debug/VJournalTextWidget.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QMutex>
#include <QtCore/QTimer>
#include <QtWidgets/QMainWindow>

#include <functional>
#include <set>

class QLineEdit;

namespace utils {
class clock;
}

namespace debug {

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

    // Creates the window on first use and shows it. Standalone: the viewer is the
    // whole program and closing it ends the application. A later argument is ignored.
    static void show_instance(bool standalone);

    explicit VJournalWindow(bool standalone, QWidget* parent = nullptr);
    ~VJournalWindow() override;

    // mixins::console_handler: "exit" closes the window.
    bool handle_command(const console::command& command, const QList<QVariant>& arguments,
                        const QString& text) override;

    // mixins::logging::reader: called on the adding thread with the journal's lock
    // held; they only queue a copy of the record.
    void cleared() override;
    void record_added(const logs::record& r) override;
    void record_updated(const logs::record& r) override;

    // Draws waiting records for up to flush_budget_ms (flush_timer's job).
    void flush_pending();

    // The clock that times a flush's drawing (nullptr: the system clock).
    void set_clock(utils::clock* clock);
    // Called each time a flush draws a portion, outside every lock of the window.
    void set_draw_hook(std::function<void()> hook);
    // Records waiting to be drawn.
    int pending_count();
    // Ids of the records drawn live or at construction, whose changes are drawn in place.
    const std::set<qint64>& shown() const { return shown_ids; }

    // What the live path did so far: flushes that drew, records drawn (appended or
    // replaced) and records left out.
    struct flush_figures {
        qint64 flushes = 0;
        qint64 drawn = 0;
        qint64 skipped = 0;
    };
    const flush_figures& figures() const { return counted; }

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void on_console_returnPressed();

private:
    // A record waiting to be drawn, after `skipped_before` records left out.
    struct waiting {
        logs::record r;
        qint64 skipped_before = 0;
    };

    void receive(const logs::record& r);
    // Draws records taken out of `pending`: new ones appended, shown ones replaced.
    void draw(const QList<waiting>& portion);
    // What the journal holds, the newest records that fit the view.
    void draw_journal();
    // Ids too far behind the newest for the journal to still hold their records.
    void forget_old_ids();
    static qint64 blocks_of(const logs::record& r);

    bool standalone;
    bool registered = false;
    VJournalTextWidget* output;
    QLineEdit* console;
    VJournalWindowHighlighter* highlighter;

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
    utils::clock* clock = nullptr;
    std::function<void()> draw_hook;
    bool flushing = false;
    // What laying out and highlighting took per record drawn, over the last flushes.
    double end_cost_ns = 0;
    flush_figures counted;
};

} // namespace debug
