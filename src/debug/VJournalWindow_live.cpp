// The journal window's live reception, reload, filter and counters.
#include "debug/VJournalWindow.h"

#include "core/logs/journal.h"
#include "core/utils/clock.h"
#include "core/utils/constants.h"
#include "core/utils/text_format.h"
#include "debug/VJournalImport.h"
#include "widgets/VCancelableProgress.h"
#include "widgets/VComboBox.h"

#include <QtWidgets/QLabel>

#include <memory>

namespace debug {

bool VJournalWindow::accepts(const logs::record& r) const
{
    const int source = filter_source;
    return (source == any_source || r.category == source) && static_cast<int>(r.level) >= filter_level;
}

void VJournalWindow::cleared()
{
    if (!stopped && reload_on_clear)
        reload();
}

bool VJournalWindow::takes(const logs::record& r) const
{
    // Stand-alone, the view shows imported files and the console's replies only.
    if (standalone)
        return r.category == logs::category::console;
    return !stopped && accepts(r);
}

void VJournalWindow::record_added(const logs::record& r)
{
    if (takes(r))
        receive(logs::record(r), true);
}

void VJournalWindow::take_added(logs::record&& r)
{
    // The journal's own copy: kept as it is, without counting references again.
    if (takes(r))
        receive(std::move(r), true);
}

void VJournalWindow::record_updated(const logs::record& r)
{
    if (takes(r))
        receive(logs::record(r), false);
}

void VJournalWindow::receive(logs::record&& r, bool added)
{
    const qint64 blocks = lazy_loader::blocks_of(r);
    QMutexLocker lock(&pending_mutex);
    const auto known = pending_serials.constFind(r.id);
    if (known != pending_serials.cend()) {
        waiting& entry = pending[static_cast<int>(known.value() - first_serial)];
        pending_blocks += blocks - lazy_loader::blocks_of(entry.r);
        entry.r = std::move(r);
        entry.added = entry.added && added;
    } else {
        pending_serials.insert(r.id, first_serial + pending.size());
        pending.append(waiting{std::move(r), 0, added});
        pending_blocks += blocks;
    }
    while (pending_blocks > pending_block_limit && pending.size() > 1) {
        const waiting dropped = pending.takeFirst();
        pending_serials.remove(dropped.r.id);
        ++first_serial;
        pending_blocks -= lazy_loader::blocks_of(dropped.r);
        pending.first().skipped_before += dropped.skipped_before + 1;
    }
}

void VJournalWindow::clear_pending()
{
    QMutexLocker lock(&pending_mutex);
    first_serial += pending.size();
    pending.clear();
    pending_serials.clear();
    pending_blocks = 0;
}

int VJournalWindow::pending_count()
{
    QMutexLocker lock(&pending_mutex);
    return pending.size();
}

void VJournalWindow::set_clock(utils::clock* value)
{
    clock = value;
}

void VJournalWindow::set_draw_hook(std::function<void()> hook)
{
    draw_hook = std::move(hook);
}

void VJournalWindow::flush_pending()
{
    // A hook or a message box that runs an event loop meanwhile must not start a
    // second flush inside this one. While a reload is drawn, live records wait
    // for it, so that they follow what it draws.
    if (flushing || (stopped && !standalone) || loader.busy())
        return;
    flushing = true;
    const utils::clock* timer = utils::clock::or_system(clock);
    const utils::clock::steady_point start = timer->steady();
    const std::chrono::nanoseconds budget = std::chrono::milliseconds(flush_budget_ms);
    qint64 drawn = 0;
    for (;;) {
        // Taken out under the lock, drawn after it: the adding threads never wait
        // for the view, and a message raised while drawing reaches the journal
        // and comes back here without finding the lock held.
        QList<waiting> portion;
        {
            QMutexLocker lock(&pending_mutex);
            const int n = qMin(flush_portion, pending.size());
            if (n == 0)
                break;
            if (n == pending.size()) {
                portion.swap(pending);
                pending_serials.clear();
                pending_blocks = 0;
            } else {
                portion = pending.mid(0, n);
                pending.erase(pending.begin(), pending.begin() + n);
                for (const waiting& entry : qAsConst(portion)) {
                    pending_serials.remove(entry.r.id);
                    pending_blocks -= lazy_loader::blocks_of(entry.r);
                }
            }
            first_serial += n;
        }
        if (drawn == 0)
            output->begin_changes();
        if (draw_hook)
            draw_hook();
        draw(portion);
        drawn += portion.size();
        // The layout and highlighting at the end take their share of the budget.
        const auto reserve = std::chrono::nanoseconds(static_cast<qint64>(end_cost_ns * drawn));
        if (timer->steady() - start + reserve >= budget)
            break;
    }
    if (drawn > 0) {
        const utils::clock::steady_point drawn_at = timer->steady();
        output->end_changes();
        if (output->is_autoscroll())
            output->scroll_to_bottom();
        const double cost = std::chrono::duration<double, std::nano>(timer->steady() - drawn_at).count() / drawn;
        end_cost_ns = end_cost_ns > 0 ? (end_cost_ns + cost) / 2 : cost;
        ++counted.flushes;
        counted.drawn += drawn;
        forget_old_ids();
        update_chars_label();
        // Stand-alone, no timer counts: the console's replies are counted as drawn.
        if (standalone)
            update_counters();
    }
    flushing = false;
}

void VJournalWindow::draw(const QList<waiting>& portion)
{
    // New records in a row go in as one portion of the view, with one cursor.
    QList<logs::record> run;
    const auto append_run = [this, &run] {
        output->append_records(run);
        run.clear();
    };
    for (const waiting& entry : portion) {
        if (entry.skipped_before > 0) {
            append_run();
            output->append_skipped(entry.skipped_before);
            counted.skipped += entry.skipped_before;
        }
        if (standalone) {
            // The view numbers lines, not records: a changed reply (a repeat) is
            // drawn again below, and counted once.
            run.append(entry.r);
            shown_ids.insert(entry.r.id);
        } else if (shown_ids.count(entry.r.id) > 0) {
            append_run();
            output->replace_record(entry.r);
        } else if (entry.added && entry.r.id <= reloaded_to) {
            // Added while the reload read the journal: the reload drew it already.
        } else {
            run.append(entry.r);
            shown_ids.insert(entry.r.id);
        }
    }
    append_run();
}

void VJournalWindow::forget_old_ids()
{
    const qint64 limit = logs::journal::instance()->get_max_count();
    if (limit <= 0 || shown_ids.empty())
        return;
    const qint64 newest = *shown_ids.rbegin();
    if (newest - limit <= 0)
        return;
    shown_ids.erase(shown_ids.begin(), shown_ids.lower_bound(newest - limit));
}

void VJournalWindow::reload()
{
    const std::function<bool()> step = reload_steps(false);
    if (step)
        step();
}

std::function<bool()> VJournalWindow::reload_steps(bool in_turns)
{
    if (standalone)
        return {};
    clear_pending();
    loader.clear();

    // Newest first, in id slices, each under a short lock of the journal, until
    // the view's worth is read; then handed to the loader oldest first. In turns,
    // the old text goes first, a piece at a time, and every turn ends once its
    // time is used.
    struct state {
        int source = any_source;
        logs::message_level level = logs::message_level::trace;
        qint64 low = 1;
        qint64 to = 0;
        qint64 blocks = 0;
        bool read = false;
        bool handing_over = false;
        QList<QList<logs::record>> slices;
    };
    auto s = std::make_shared<state>();
    s->source = source_box->currentData().toInt();
    s->level = static_cast<logs::message_level>(levels_box->currentData().toInt());
    logs::journal* journal = logs::journal::instance();
    const QList<logs::record> newest = journal->last_records(1);
    const qint64 high = newest.isEmpty() ? 0 : newest.first().id;
    s->low = qMax<qint64>(1, high - journal->count() + 1);
    s->to = high;
    reloaded_to = high;
    if (!in_turns)
        output->clear_records();

    return [this, s, in_turns] {
        const utils::clock* timer = utils::clock::or_system(clock);
        const utils::clock::steady_point start = timer->steady();
        const auto budget = std::chrono::milliseconds(reload_turn_ms);
        const auto used_up = [&] { return in_turns && timer->steady() - start >= budget; };

        while (!output->remove_first_blocks(reload_removal)) {
            if (used_up())
                return false;
        }
        logs::journal* journal = logs::journal::instance();
        while (!s->read) {
            if (s->to < s->low || s->blocks >= pending_block_limit) {
                s->read = true;
                break;
            }
            const qint64 from = qMax(s->low, s->to - reload_slice + 1);
            QList<logs::record> slice = s->source == any_source
                                            ? journal->records(from, s->to, s->level)
                                            : journal->records_by_category(s->source, from, s->to, s->level);
            s->to -= reload_slice;
            int first = slice.size();
            while (first > 0) {
                const qint64 more = lazy_loader::blocks_of(slice.at(first - 1));
                if (s->blocks + more > pending_block_limit)
                    break;
                s->blocks += more;
                --first;
            }
            if (first > 0) {
                slice = slice.mid(first);
                s->read = true;
            }
            s->slices.prepend(slice);
            if (used_up())
                return false;
        }
        if (!s->handing_over) {
            s->handing_over = true;
            output->clear_records();
            draw_through_loader(false);
        }
        while (!s->slices.isEmpty()) {
            loader.add(s->slices.takeFirst());
            if (!s->slices.isEmpty() && used_up())
                return false;
        }
        update_chars_label();
        return true;
    };
}

void VJournalWindow::draw_through_loader(bool with_counters)
{
    loader.set_callback(
        [this, with_counters](const QList<logs::record>& portion) {
            output->append_records(portion);
            if (output->is_autoscroll())
                output->scroll_to_bottom();
            update_chars_label();
            if (with_counters)
                update_counters();
        },
        [this](qint64 count, qint64 lines) {
            // Numbered as if they had been drawn.
            output->append_skipped(count);
            output->skip_line_numbers(lines);
        });
}

void VJournalWindow::apply_filter()
{
    // An import still feeding ends here: the view goes back to the journal.
    if (importing) {
        importing = false;
        importer.cancel();
        if (import_dialog->isVisible())
            import_dialog->hide();
    }
    loader.clear();
    // The view is emptied and refilled in turns: a full one takes too long for one.
    set_stopped(false, false);
    const std::function<bool()> step = reload_steps(true);
    if (step)
        loader.prepare(step);
    else
        output->clear_records();
}

void VJournalWindow::set_stopped(bool value, bool empty_view)
{
    stopped = value;
    output->set_live(!value, empty_view);
    if (value)
        clear_pending();
    if (standalone)
        state_label->setText(tr("Автономно"));
    else
        state_label->setText(value ? tr("Остановлен") : tr("Приём"));
}

void VJournalWindow::update_chars_label()
{
    chars_label->setText(tr("%L1 символов").arg(output->document()->characterCount() - 1));
}

void VJournalWindow::update_counters()
{
    if (stopped) {
        // Imported records reach the view through the loader, never through
        // shown_ids: count both.
        records_label->setText(
            tr("Записей: %L1").arg(static_cast<qulonglong>(shown_ids.size()) + loader.total()));
        memory_label->clear();
        return;
    }
    logs::journal* journal = logs::journal::instance();
    records_label->setText(tr("Записей: %L1").arg(journal->count()));
    memory_label->setText(
        tr("Память: %1").arg(utils::size_text(static_cast<quint64>(journal->memory()), utils::size_units(), true)));
}

} // namespace debug
