#include "console/command.h"
#include "core/logs/journal.h"
#include "core/logs/log_routing.h"
#include "core/utils/manual_clock.h"
#include "debug/VJournalTextWidget.h"
#include "debug/VJournalWindow.h"
#include "support/test_support.h"
#include "text_probe.h"

#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>

#include <atomic>
#include <thread>

using debug::VJournalTextWidget;
using debug::VJournalWindow;

namespace {

logs::journal* journal()
{
    return logs::journal::instance();
}

VJournalTextWidget* output(const VJournalWindow& window)
{
    return window.findChild<VJournalTextWidget*>(QStringLiteral("output"));
}

QLineEdit* console_line(const VJournalWindow& window)
{
    return window.findChild<QLineEdit*>(QStringLiteral("console"));
}

// The blocks of the view holding the text.
QList<QTextBlock> blocks_with(const VJournalWindow& window, const QString& text)
{
    QList<QTextBlock> found;
    for (QTextBlock b = output(window)->document()->firstBlock(); b.isValid(); b = b.next()) {
        if (b.text().contains(text))
            found << b;
    }
    return found;
}

bool shows(const VJournalWindow& window, const QString& text)
{
    return !blocks_with(window, text).isEmpty();
}

logs::record make(qint64 id, const QString& line, qint64 repeats = 0)
{
    logs::record r;
    r.id = id;
    r.level = logs::message_level::info;
    r.category = logs::category::core;
    r.source = QStringLiteral("test");
    r.lines = QStringList{line};
    r.repeats = repeats;
    return r;
}

// Draws what the window's reload queued, without waiting for the loader's ticks.
void settle(VJournalWindow& window)
{
    while (window.records_loader().busy())
        window.records_loader().feed();
}

// A live window whose flushes are timed by the test's clock, with what it drew
// at construction already flushed.
struct paced_window {
    utils::manual_clock clock;
    VJournalWindow window{false};

    paced_window()
    {
        settle(window);
        window.set_clock(&clock);
        window.flush_pending();
    }
};

void type_command(const VJournalWindow& window, const QString& text)
{
    QTest::keyClicks(console_line(window), text);
    QTest::keyClick(console_line(window), Qt::Key_Return);
}

} // namespace

class journal_window_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QApplication::setQuitOnLastWindowClosed(false);
        journal()->set_stdout_enabled(false);
    }

    void layout()
    {
        VJournalWindow window(false);
        QVERIFY(output(window));
        QVERIFY(output(window)->is_live());
        QVERIFY(output(window)->isReadOnly());
        QCOMPARE(output(window)->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QVERIFY(console_line(window));
        QCOMPARE(console_line(window)->placeholderText(), QStringLiteral("Выполнение команд"));
        QCOMPARE(window.log_name(), QString());
        QCOMPARE(window.source_text(), QStringLiteral("Journal"));
    }

    void shows_records_live()
    {
        journal()->info(logs::category::core, QStringLiteral("test"), QStringLiteral("before"),
                        QStringLiteral("Written before the window"), logs::flag::merge);
        VJournalWindow window(false);
        settle(window);
        QVERIFY(shows(window, QStringLiteral("Written before the window")));

        std::thread writer([] {
            journal()->warning(logs::category::player, QStringLiteral("worker"), QStringLiteral("decode"),
                               QStringLiteral("Written on a worker thread"), logs::flag::merge);
        });
        writer.join();
        QTRY_VERIFY_WITH_TIMEOUT(shows(window, QStringLiteral("Written on a worker thread")),
                                 testsupport::event_deadline_ms);
        const QTextBlock shown = blocks_with(window, QStringLiteral("Written on a worker thread")).first();
        QCOMPARE(VJournalTextWidget::tag_value(shown), quint64(testsupport::last_journal_id()));
        const int blocks = output(window)->document()->blockCount();

        // Its merged repeat is drawn in place of it.
        journal()->warning(logs::category::player, QStringLiteral("worker"), QStringLiteral("decode"),
                           QStringLiteral("Written on a worker thread"), logs::flag::merge);
        QTRY_VERIFY_WITH_TIMEOUT(shows(window, QStringLiteral("Written on a worker thread — repeated 1 times")),
                                 testsupport::event_deadline_ms);
        journal()->warning(logs::category::player, QStringLiteral("worker"), QStringLiteral("decode"),
                           QStringLiteral("Written on a worker thread"), logs::flag::merge);
        QTRY_VERIFY_WITH_TIMEOUT(shows(window, QStringLiteral("Written on a worker thread — repeated 2 times")),
                                 testsupport::event_deadline_ms);
        QCOMPARE(output(window)->document()->blockCount(), blocks);
        QCOMPARE(blocks_with(window, QStringLiteral("Written on a worker thread")).size(), 1);
    }

    // A record both drawn at construction and received afterwards is drawn once.
    void drawn_once_by_id()
    {
        const qint64 id = journal()->info(logs::category::core, QStringLiteral("test"), QStringLiteral("once"),
                                          QStringLiteral("Drawn once"), 0);
        VJournalWindow window(false);
        settle(window);
        QCOMPARE(blocks_with(window, QStringLiteral("Drawn once")).size(), 1);
        // A reload remembers no ids: only what came live is changed in place.
        QVERIFY(window.shown().count(id) == 0);
        window.record_added(journal()->get_record(id));
        window.flush_pending();
        QCOMPARE(blocks_with(window, QStringLiteral("Drawn once")).size(), 1);
    }

    void cleared_journal_leaves_the_text()
    {
        journal()->info(logs::category::core, QStringLiteral("test"), QStringLiteral("kept"),
                        QStringLiteral("Kept after clearing"), 0);
        VJournalWindow window(false);
        settle(window);
        journal()->clear();
        window.flush_pending();
        QVERIFY(shows(window, QStringLiteral("Kept after clearing")));
    }

    // Changes of one record between two flushes are drawn once, in their last state.
    void changes_within_a_flush()
    {
        VJournalWindow window(false);
        settle(window);
        window.flush_pending();
        const qint64 id = testsupport::last_journal_id() + 1000;
        window.record_added(make(id, QStringLiteral("changing")));
        for (int i = 1; i <= 9; ++i)
            window.record_updated(make(id, QStringLiteral("changing"), i));
        QCOMPARE(window.pending_count(), 1);
        int portions = 0;
        window.set_draw_hook([&portions] { ++portions; });
        window.flush_pending();
        QCOMPARE(portions, 1);
        const QList<QTextBlock> drawn = blocks_with(window, QStringLiteral("changing"));
        QCOMPARE(drawn.size(), 1);
        QVERIFY(drawn.first().text().endsWith(QStringLiteral("changing — repeated 9 times")));
        QCOMPARE(window.pending_count(), 0);
    }

    // Far more records than the view keeps, queued between two flushes: the oldest
    // waiting ones are left out, and one line says how many where they would have been.
    void waiting_records_are_bounded()
    {
        paced_window paced;
        VJournalWindow& window = paced.window;
        const qint64 base = 100000000;
        const int queued = 300000;
        for (int i = 1; i <= queued; ++i)
            window.record_added(make(base + i, QStringLiteral("bulk %1").arg(i)));
        const int kept = static_cast<int>(VJournalWindow::pending_block_limit);
        QCOMPARE(window.pending_count(), kept);

        window.flush_pending();
        QCOMPARE(window.pending_count(), 0);
        const QTextDocument* document = output(window)->document();
        QCOMPARE(document->blockCount(), VJournalTextWidget::max_blocks);
        QCOMPARE(document->firstBlock().text(), QStringLiteral("Пропущено записей: %L1").arg(queued - kept));
        QCOMPARE(VJournalTextWidget::tag_value(document->firstBlock()), quint64(0));
        QCOMPARE(VJournalTextWidget::tag_value(document->firstBlock().next()), quint64(base + queued - kept + 1));
        QCOMPARE(VJournalTextWidget::tag_value(document->lastBlock().previous()), quint64(base + queued));
        QVERIFY(document->lastBlock().previous().text().endsWith(QStringLiteral("bulk %1").arg(queued)));
    }

    // A flush draws for a bounded time; what it leaves waits for the next one.
    void flush_time_is_bounded()
    {
        paced_window paced;
        VJournalWindow& window = paced.window;
        utils::manual_clock& clock = paced.clock;
        const qint64 base = 100000000;
        const int queued = VJournalWindow::flush_portion * 3;
        for (int i = 1; i <= queued; ++i)
            window.record_added(make(base + i, QStringLiteral("paced %1").arg(i)));
        // Each portion takes the whole budget.
        window.set_draw_hook([&clock] { clock.advance(VJournalWindow::flush_budget_ms); });
        window.flush_pending();
        QCOMPARE(window.pending_count(), queued - VJournalWindow::flush_portion);
        window.flush_pending();
        QCOMPARE(window.pending_count(), queued - 2 * VJournalWindow::flush_portion);
        window.set_draw_hook({});
        window.flush_pending();
        QCOMPARE(window.pending_count(), 0);
        QVERIFY(shows(window, QStringLiteral("paced %1").arg(queued)));
    }

    // With the view full, each flush still draws one budget's worth, and the view
    // drops as many of its oldest blocks as the flush added: the limit holds after
    // every flush, the newest record last.
    void flush_time_is_bounded_when_full()
    {
        paced_window paced;
        VJournalWindow& window = paced.window;
        utils::manual_clock& clock = paced.clock;
        const qint64 base = 200000000;
        // One more than waits: the view is full whatever the journal held, the
        // note of the one left out first.
        const int filled = static_cast<int>(VJournalWindow::pending_block_limit) + 1;
        for (int i = 1; i <= filled; ++i)
            window.record_added(make(base + i, QStringLiteral("filling %1").arg(i)));
        window.flush_pending();
        const QTextDocument* document = output(window)->document();
        QCOMPARE(document->blockCount(), VJournalTextWidget::max_blocks);
        QCOMPARE(document->firstBlock().text(), QStringLiteral("Пропущено записей: 1"));
        QCOMPARE(VJournalTextWidget::tag_value(document->firstBlock().next()), quint64(base + 2));

        const int portion = VJournalWindow::flush_portion;
        for (int i = 1; i <= portion * 3; ++i)
            window.record_added(make(base + filled + i, QStringLiteral("paced %1").arg(i)));
        window.set_draw_hook([&clock] { clock.advance(VJournalWindow::flush_budget_ms); });
        for (int k = 1; k <= 3; ++k) {
            window.flush_pending();
            QCOMPARE(window.pending_count(), portion * (3 - k));
            QCOMPARE(document->blockCount(), VJournalTextWidget::max_blocks);
            QCOMPARE(VJournalTextWidget::tag_value(document->firstBlock()), quint64(base + 1 + k * portion));
            QCOMPARE(VJournalTextWidget::tag_value(document->lastBlock().previous()),
                     quint64(base + filled + k * portion));
        }
        window.set_draw_hook({});
    }

    void forgets_ids_the_journal_no_longer_holds()
    {
        const qint64 former = journal()->get_max_count();
        journal()->set_max_count(50);
        VJournalWindow window(false);
        settle(window);
        for (int i = 0; i < 200; ++i)
            journal()->info(logs::category::core, QStringLiteral("test"), QStringLiteral("trim"),
                            QStringLiteral("Trimmed %1").arg(i), 0);
        window.flush_pending();
        journal()->set_max_count(former);
        const qint64 newest = testsupport::last_journal_id();
        QVERIFY(shows(window, QStringLiteral("Trimmed 199")));
        QCOMPARE(*window.shown().rbegin(), newest);
        QVERIFY(*window.shown().begin() >= newest - 50);
    }

    // A Qt message raised while a flush draws comes back through the journal to
    // this window; with records coming from a worker meanwhile, flushing goes on.
    void message_raised_while_drawing()
    {
        const QtMessageHandler former = qInstallMessageHandler(logs::qt_message_handler);
        VJournalWindow window(false);
        int raised = 0;
        window.set_draw_hook([&raised] {
            if (raised < 20)
                qWarning("Raised while drawing %d", ++raised);
        });
        std::atomic<bool> done{false};
        std::thread worker([&done] {
            for (int i = 0; i < 2000; ++i)
                journal()->info(logs::category::player, QStringLiteral("worker"), QStringLiteral("add"),
                                QStringLiteral("From the worker %1").arg(i), 0);
            done = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(done && shows(window, QStringLiteral("From the worker 1999")), 30000);
        worker.join();
        QTRY_VERIFY_WITH_TIMEOUT(shows(window, QStringLiteral("Raised while drawing %1").arg(raised)),
                                 testsupport::event_deadline_ms);
        qInstallMessageHandler(former);
        QVERIFY(raised > 0);
    }

    void console_commands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("closes");
        QTest::newRow("exit") << "exit" << true;
        QTest::newRow("upper case") << "EXIT" << true;
        QTest::newRow("unknown") << "foo" << false;
    }

    void console_commands()
    {
        QFETCH(QString, command);
        QFETCH(bool, closes);
        VJournalWindow window(false);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const qint64 mark = testsupport::journal_mark();
        type_command(window, command);
        QCOMPARE(console_line(window)->text(), QString());
        QCOMPARE(window.isVisible(), !closes);
        if (!closes) {
            const QList<logs::record> records = testsupport::journal_records_since(mark, logs::category::console);
            QVERIFY(!records.isEmpty());
            QCOMPARE(records.last().lines, (QStringList{"Command not found", command}));
        }
    }

    void unhandled_command()
    {
        VJournalWindow window(false);
        const qint64 mark = testsupport::journal_mark();
        console::command other;
        other.handler = console::handler_type::logs_window;
        other.id = 7;
        QVERIFY(!window.handle_command(other, {}, QStringLiteral("other")));
        const QList<logs::record> records = testsupport::journal_records_since(mark, logs::category::console);
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.first().level, logs::message_level::warning);
        QCOMPARE(records.first().lines, QStringList{"Unhandled command other"});
    }
};

// The process-wide window: its own process, as it is never deleted.
class journal_window_instance_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    void one_window_kept_when_closed()
    {
        VJournalWindow::show_instance(false);
        VJournalWindow::show_instance(false);
        QList<VJournalWindow*> windows;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* window = qobject_cast<VJournalWindow*>(w))
                windows << window;
        }
        QCOMPARE(windows.size(), 1);
        QPointer<VJournalWindow> window = windows.first();
        QVERIFY(window->isVisible());
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!window.isNull());
        QVERIFY(!window->isVisible());
        VJournalWindow::show_instance(true);
        QVERIFY(window->isVisible());
        // Still the in-application window: closing it does not end the program.
        QEventLoop loop;
        QTimer::singleShot(0, window, [&window] { window->close(); });
        QTimer::singleShot(300, &loop, [&loop] { loop.exit(2); });
        QCOMPARE(loop.exec(), 2);
    }
};

// Standalone, closing the viewer ends the application's event loop.
class journal_window_tool_test : public QObject
{
    Q_OBJECT

private slots:
    void standalone_close_quits()
    {
        VJournalWindow::show_instance(true);
        QEventLoop loop;
        QTimer::singleShot(0, [] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* window = qobject_cast<VJournalWindow*>(w))
                    window->close();
            }
        });
        QTimer::singleShot(10000, &loop, [&loop] { loop.exit(2); });
        QCOMPARE(loop.exec(), 0);
    }
};

VELUNAR_TEST(journal_window_test)
VELUNAR_TEST(journal_window_instance_test)
VELUNAR_TEST(journal_window_tool_test)
#include "test_journal_window.moc"
