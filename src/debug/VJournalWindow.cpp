#include "debug/VJournalWindow.h"

#include "console/command.h"
#include "console/interpreter.h"
#include "core/logs/journal.h"
#include "core/utils/clock.h"
#include "core/utils/constants.h"
#include "debug/VJournalWindowHighlighter.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QCloseEvent>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

#include <limits>

namespace debug {

void VJournalWindow::show_instance(bool standalone)
{
    // Never deleted: closing only hides it.
    static VJournalWindow* const window = new VJournalWindow(standalone);
    window->show();
    window->raise();
    window->activateWindow();
}

VJournalWindow::VJournalWindow(bool standalone_window, QWidget* parent)
    : QMainWindow(parent)
    , mixins::console_handler(console::handler_type::logs_window)
    , mixins::logging::reader(logs::category::journal, QString())
    , standalone(standalone_window)
    , output(new VJournalTextWidget)
    , console(new QLineEdit)
    , highlighter(new VJournalWindowHighlighter(output->document()))
{
    setObjectName(QStringLiteral("VJournalWindow"));
    setWindowTitle(QStringLiteral("Журнал приложения — %1").arg(utils::product_name()));
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("central_widget"));
    auto* layout = new QVBoxLayout(central);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(4);
    layout->setContentsMargins(4, 4, 4, 4);
    output->setObjectName(QStringLiteral("output"));
    output->setReadOnly(true);
    output->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    console->setObjectName(QStringLiteral("console"));
    console->setPlaceholderText(QStringLiteral("Выполнение команд"));
    layout->addWidget(output);
    layout->addWidget(console);
    setCentralWidget(central);
    resize(1000, 600);

    output->set_live(true);
    connect(console, &QLineEdit::returnPressed, this, &VJournalWindow::on_console_returnPressed);
    connect(&flush_timer, &QTimer::timeout, this, &VJournalWindow::flush_pending);
    flush_timer.start(flush_interval_ms);

    // Registered first, then drawn: a record added in between arrives through
    // `pending` and, being drawn already, is drawn again in place, not twice.
    registered = logs::journal::instance()->register_client(this);
    draw_journal();
}

VJournalWindow::~VJournalWindow()
{
    // Afterwards no reader call is running or will come (the journal's lock).
    if (registered)
        logs::journal::instance()->unregister_client(this);
}

qint64 VJournalWindow::blocks_of(const logs::record& r)
{
    return r.lines.size() <= 1 ? 1 : r.lines.size() + 1;
}

void VJournalWindow::draw_journal()
{
    const QList<logs::record> held =
        logs::journal::instance()->records(0, std::numeric_limits<qint64>::max(), logs::message_level::trace);
    int first = held.size();
    qint64 blocks = 0;
    while (first > 0) {
        const qint64 more = blocks_of(held.at(first - 1));
        if (blocks + more > VJournalTextWidget::max_blocks - 1)
            break;
        blocks += more;
        --first;
    }
    const QList<logs::record> shown = held.mid(first);
    output->append_records(shown);
    for (const logs::record& r : shown)
        shown_ids.insert(r.id);
    if (output->is_autoscroll())
        output->scroll_to_bottom();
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

void VJournalWindow::on_console_returnPressed()
{
    const QString text = console->text();
    console->clear();
    console::interpreter::instance()->parse(text);
}

void VJournalWindow::cleared()
{
    // The view keeps what it shows.
}

void VJournalWindow::record_added(const logs::record& r)
{
    receive(r);
}

void VJournalWindow::record_updated(const logs::record& r)
{
    receive(r);
}

void VJournalWindow::receive(const logs::record& r)
{
    QMutexLocker lock(&pending_mutex);
    const auto known = pending_serials.constFind(r.id);
    if (known != pending_serials.cend()) {
        waiting& entry = pending[static_cast<int>(known.value() - first_serial)];
        pending_blocks += blocks_of(r) - blocks_of(entry.r);
        entry.r = r;
    } else {
        pending_serials.insert(r.id, first_serial + pending.size());
        pending.append(waiting{r, 0});
        pending_blocks += blocks_of(r);
    }
    while (pending_blocks > pending_block_limit && pending.size() > 1) {
        const waiting dropped = pending.takeFirst();
        pending_serials.remove(dropped.r.id);
        ++first_serial;
        pending_blocks -= blocks_of(dropped.r);
        pending.first().skipped_before += dropped.skipped_before + 1;
    }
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
    // second flush inside this one.
    if (flushing)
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
                    pending_blocks -= blocks_of(entry.r);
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
        if (shown_ids.count(entry.r.id) > 0) {
            append_run();
            output->replace_record(entry.r);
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

void VJournalWindow::closeEvent(QCloseEvent* event)
{
    QMainWindow::closeEvent(event);
    if (event->isAccepted() && standalone)
        QCoreApplication::quit();
}

} // namespace debug
