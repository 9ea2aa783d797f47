#include "journal_window_support.h"
#include "core/utils/clock.h"
#include "support/test_support.h"
#include "widgets/VCancelableProgress.h"
#include "widgets/VComboBox.h"
#include "debug/textformat.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTimer>
#include <QtCore/QtEndian>

#include <atomic>

#include <QtWidgets/QApplication>
#include <QtWidgets/QToolButton>

using debug::VJournalImport;
using debug::VJournalTextWidget;
using debug::VJournalWindow;
using debug::lazy_loader;
using namespace journaltest;

namespace {

VCancelableProgress* indicator(const QWidget& window)
{
    return window.findChild<VCancelableProgress*>(QStringLiteral("status_loader"));
}

int bar_value(const VCancelableProgress* progress)
{
    return progress->findChild<QProgressBar*>(QStringLiteral("bar"))->value();
}

QString operation(const VJournalImport* dialog)
{
    return dialog->findChild<QLabel*>(QStringLiteral("op"))->text();
}

// The operations the dialog showed, one per stage the importer reported.
struct operations_seen {
    QStringList texts;
    operations_seen(VJournalWindow& window, QObject* context)
    {
        // Queued after the window's own handler of the same signal.
        QObject::connect(&window.journal_importer(), &logs::importer::stage, context,
                         [this, &window] { texts << operation(window.import_window()); });
    }
};

// Steady time that moves 1 ms at each look; Qt's timers.
class ticking_clock final : public utils::clock
{
public:
    QDateTime now() const override { return QDateTime(QDate(2024, 1, 1), QTime(12, 0)); }
    steady_point steady() const override { return point += std::chrono::milliseconds(1); }
    void single_shot(int ms, QObject* context, std::function<void()> function) override
    {
        QTimer::singleShot(ms, context, std::move(function));
    }

private:
    mutable steady_point point = steady_point(std::chrono::seconds(1000));
};

} // namespace

class journal_import_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QApplication::setQuitOnLastWindowClosed(false);
        journal()->set_stdout_enabled(false);
        QVERIFY(dir.isValid());
    }

    // Stages, portions of 200 and the indicator's share of what is drawn.
    void journal_file()
    {
        VJournalWindow window(false);
        window.show();
        settle(window);
        answered_dialogs dialogs;
        const QString path = write_journal_file(dir, QStringLiteral("small.vlj"), 450);
        operations_seen seen(window, this);
        QList<QPair<uint, uint>> loading;
        QList<int> shown_values;
        connect(&window.records_loader(), &lazy_loader::loading, this, [&](uint left, uint total) {
            loading << qMakePair(left, total);
            shown_values << (indicator(window)->isHidden() ? -1 : bar_value(indicator(window)));
        });
        dialogs.path = path;
        action(window, "act_import")->trigger();
        QCOMPARE(label_text(window, "state_label"), QStringLiteral("Остановлен"));
        QVERIFY(window.import_window()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!window.import_window()->isVisible(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!window.records_loader().busy(), testsupport::event_deadline_ms);
        QCOMPARE(seen.texts, (QStringList{"Открывается файл…", "Декомпрессия…", "Получение сведений…",
                                          "Импорт данных…", "Загрузка записей…", "Завершено"}));
        // The reset, then portions of 200, 200 and 50.
        QCOMPARE(loading, (QList<QPair<uint, uint>>{{0, 0}, {250, 450}, {50, 450}, {0, 450}}));
        QCOMPARE(shown_values, (QList<int>{-1, 44, 88, -1}));
        QCOMPARE(view_lines(window).size(), 450);
        QVERIFY(view_lines(window).last().endsWith(QStringLiteral("imported 449")));
        // Numbered by line, not by journal id.
        QCOMPARE(VJournalTextWidget::tag_value(output(window)->document()->firstBlock()), quint64(1));
        // Stopped: the records label counts the imported records, the memory label is empty.
        QCOMPARE(label_text(window, "records_label"), QStringLiteral("Записей: 450"));
        QCOMPARE(label_text(window, "memory_label"), QString());
        window.findChild<QToolButton*>(QStringLiteral("apply_btn"))->click();
        QCOMPARE(label_text(window, "state_label"), QStringLiteral("Приём"));
        window.hide();
        window.show();
        QCOMPARE(label_text(window, "records_label"), QStringLiteral("Записей: %L1").arg(journal()->count()));
        QVERIFY(label_text(window, "memory_label").startsWith(QStringLiteral("Память: ")));
    }

    // A record of one line of millions of characters shows cut with its mark; the
    // window goes on answering meanwhile (its longest stretch without a turn of the
    // event loop is printed).
    void huge_line_shows_cut_data()
    {
        QTest::addColumn<int>("length");
        QTest::newRow("3 M") << 3000000;
        QTest::newRow("10 M") << 10000000;
    }

    void huge_line_shows_cut()
    {
        QFETCH(int, length);
        VJournalWindow window(false);
        window.show();
        settle(window);
        answered_dialogs dialogs;
        logs::record huge = file_record(1, QStringLiteral("huge"));
        huge.lines = QStringList{QString(length, QLatin1Char('x'))};
        const QString path = dir.filePath(QStringLiteral("huge_%1.log").arg(length));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write((logs::record_to_text(file_record(0, QStringLiteral("before"))) + QLatin1Char('\n') +
                        logs::record_to_text(huge) + QLatin1Char('\n') +
                        logs::record_to_text(file_record(2, QStringLiteral("after"))) + QLatin1Char('\n'))
                           .toUtf8());
        }
        QElapsedTimer since_turn;
        qint64 longest = 0;
        QTimer probe;
        probe.setInterval(0);
        connect(&probe, &QTimer::timeout, this, [&] {
            longest = qMax(longest, since_turn.restart());
        });
        since_turn.start();
        probe.start();
        QVERIFY(import_and_wait(window, dialogs, path));
        QTRY_VERIFY_WITH_TIMEOUT(!window.records_loader().busy(), testsupport::event_deadline_ms);
        settle(window);
        // The view lays a block out when it is first painted.
        QElapsedTimer painting;
        painting.start();
        output(window)->viewport()->grab();
        longest = qMax(longest, painting.elapsed());
        probe.stop();
        qInfo("%d characters: longest stretch of the event loop %lld ms", length, longest);

        const QStringList lines = view_lines(window);
        QCOMPARE(lines.size(), 3);
        const QString mark = QStringLiteral(" … [строка обрезана: показано %L1 из %L2 символов]")
                                 .arg(logs::textformat::max_shown_line)
                                 .arg(length);
        QVERIFY2(lines.at(1).endsWith(QString(logs::textformat::max_shown_line, QLatin1Char('x')) + mark),
                 qPrintable(lines.at(1).right(200)));
        QVERIFY(lines.at(1).size() < logs::textformat::max_shown_line + 200);
        QVERIFY(lines.at(2).endsWith(QStringLiteral("after 2")));
    }

    void text_file_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("count");
        QTest::newRow("txt") << "plain.txt" << 1200;
        QTest::newRow("log") << "plain.log" << 3;
    }

    // Text files are not unpacked; the chunks are all taken, whatever their timing.
    void text_file()
    {
        QFETCH(QString, name);
        QFETCH(int, count);
        VJournalWindow window(false);
        settle(window);
        answered_dialogs dialogs;
        operations_seen seen(window, this);
        // Imported records show whatever the filter.
        VComboBox* levels = window.findChild<VComboBox*>(QStringLiteral("levels_box"));
        levels->setCurrentIndex(levels->count() - 1);
        QVERIFY(import_and_wait(window, dialogs, write_journal_file(dir, name, count)));
        QVERIFY(!seen.texts.contains(QStringLiteral("Декомпрессия…")));
        QCOMPARE(seen.texts.last(), QStringLiteral("Завершено"));
        QCOMPARE(window.records_loader().total(), uint(count));
        settle(window);
        QCOMPARE(view_lines(window).size(), count);
    }

    void missing_file()
    {
        VJournalWindow window(false);
        settle(window);
        answered_dialogs dialogs;
        operations_seen seen(window, this);
        const QString path = dir.filePath(QStringLiteral("absent.vlj"));
        QVERIFY(import_and_wait(window, dialogs, path));
        QCOMPARE(dialogs.titles, QStringList{"Выбор файла журнала"});
        QCOMPARE(dialogs.texts, QStringList{QStringLiteral("Невозможно открыть файл \"%1\" для чтения").arg(path)});
        QCOMPARE(operation(window.import_window()), QStringLiteral("Ошибка"));
        QVERIFY(window.import_window()->isVisible());
    }

    // A failed import names its reason under the general text, shows file names as
    // they are, and leaves the labels counting the emptied view.
    void failed_import()
    {
        VJournalWindow window(true);
        window.show();
        answered_dialogs dialogs;
        QVERIFY(import_and_wait(window, dialogs, write_journal_file(dir, QStringLiteral("three.log"), 3)));
        settle(window);
        QCOMPARE(label_text(window, "records_label"), QStringLiteral("Записей: 3"));
        QVERIFY(label_text(window, "chars_label") != QStringLiteral("0 символов"));

        // A container that claims more than the importer takes.
        QByteArray packed = utils::gzip(QByteArray("x\n"));
        qToLittleEndian(quint32(utils::max_container_data) + 1, packed.data() + packed.size() - 4);
        const QString path = dir.filePath(QStringLiteral("<b>bold.vlj"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(packed) == packed.size());
        file.close();
        QVERIFY(import_and_wait(window, dialogs, path));
        QCOMPARE(dialogs.titles, (QStringList{"Выбор файла журнала"}));
        QCOMPARE(dialogs.texts, (QStringList{QStringLiteral("При импорте данных из файла \"%1\" возникли ошибки\n"
                                                            "Declared length %2 exceeds the limit of %3 bytes")
                                                 .arg(path)
                                                 .arg(utils::max_container_data + 1)
                                                 .arg(utils::max_container_data)}));
        QCOMPARE(dialogs.plain, QList<bool>{true});
        auto* name = window.import_window()->findChild<QLabel*>(QStringLiteral("file"));
        QCOMPARE(name->textFormat(), Qt::PlainText);
        QVERIFY(name->text().contains(QStringLiteral("<b>bold.vlj")));
        QCOMPARE(operation(window.import_window()), QStringLiteral("Ошибка"));
        QCOMPARE(view_lines(window).size(), 0);
        QCOMPARE(label_text(window, "chars_label"), QStringLiteral("0 символов"));
        QCOMPARE(label_text(window, "records_label"), QStringLiteral("Записей: 0"));
        window.import_window()->close();
        window.hide();
    }

    void cancelled_file_dialog()
    {
        VJournalWindow window(false);
        settle(window);
        answered_dialogs dialogs;
        action(window, "act_import")->trigger();
        QVERIFY(!window.is_stopped());
        QVERIFY(!window.import_window()->isVisible());
    }

    // The indicator's cancel and hiding with the option set drop what waits.
    void queue_dropped_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("dropped");
        QTest::newRow("indicator cancel") << "cancel" << true;
        QTest::newRow("hidden, stop on exit") << "hide" << true;
        QTest::newRow("hidden, go on") << "hide, go on" << false;
    }

    void queue_dropped()
    {
        QFETCH(QString, how);
        QFETCH(bool, dropped);
        VJournalWindow window(false);
        window.show();
        settle(window);
        answered_dialogs dialogs;
        if (action(window, "act_cancel_import_on_exit")->isChecked() != (how != QLatin1String("hide, go on")))
            action(window, "act_cancel_import_on_exit")->trigger();
        dialogs.path = write_journal_file(dir, QStringLiteral("queued.txt"), 20000);
        action(window, "act_import")->trigger();
        // Chunks come faster than 200 records a tick are drawn.
        QTRY_VERIFY_WITH_TIMEOUT(window.records_loader().busy(), 30000);
        if (how == QLatin1String("cancel"))
            emit indicator(window)->cancel();
        else
            window.hide();
        QCOMPARE(window.records_loader().busy(), !dropped);
        if (dropped) {
            QVERIFY(indicator(window)->isHidden());
            QCOMPARE(bar_value(indicator(window)), 0);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(!window.journal_importer().isRunning(), 30000);
            QCoreApplication::sendPostedEvents(&window, QEvent::MetaCall);
            QTRY_VERIFY_WITH_TIMEOUT(!window.records_loader().busy(), 30000);
            QCOMPARE(view_lines(window).size(), 20000);
        }
    }

    void standalone()
    {
        VJournalWindow window(true);
        window.show();
        QVERIFY(action(window, "act_close_and_detach")->isVisible() == false);
        QCOMPARE(label_text(window, "state_label"), QStringLiteral("Автономно"));
        answered_dialogs dialogs;
        QVERIFY(import_and_wait(window, dialogs, write_journal_file(dir, QStringLiteral("three.log"), 3)));
        settle(window);
        QCOMPARE(view_lines(window).size(), 3);
        action(window, "act_clear_journal")->trigger();
        action(window, "act_reload_list")->trigger();
        settle(window);
        QCOMPARE(view_lines(window).size(), 3);
        window.findChild<QToolButton*>(QStringLiteral("apply_btn"))->click();
        settle(window);
        QCOMPARE(view_lines(window).size(), 0);
        QCOMPARE(label_text(window, "state_label"), QStringLiteral("Автономно"));
        window.hide();
    }

    void import_dialog()
    {
        QWidget parent;
        VJournalImport dialog(&parent);
        auto* line = dialog.findChild<QLabel*>(QStringLiteral("line"));
        auto* progress = dialog.findChild<VCancelableProgress*>(QStringLiteral("progress"));
        const QString path = QStringLiteral("/a/very/long/folder/name/").repeated(20) + QStringLiteral("journal.vlj");
        dialog.start(path);
        QVERIFY(dialog.isVisible());
        const QString file = dialog.findChild<QLabel*>(QStringLiteral("file"))->text();
        QVERIFY(file.startsWith(QChar(0x2026)));
        QVERIFY(file.endsWith(QStringLiteral("journal.vlj")));
        QVERIFY(QFontMetrics(dialog.font()).horizontalAdvance(file) <= VJournalImport::path_width);
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("op"))->text(), QStringLiteral("Нет"));
        QVERIFY(line->isHidden());

        dialog.set_progress(250, 1000);
        QVERIFY(!line->isHidden());
        QCOMPARE(line->text(), QStringLiteral("%L1 из %L2").arg(250).arg(1000));
        QCOMPARE(bar_value(progress), 25);
        dialog.set_progress(0, 0);
        QVERIFY(line->isHidden());
        QCOMPARE(bar_value(progress), 0);
        QVERIFY(!dialog.progress_visible());

        QSignalSpy rejected(&dialog, &QDialog::rejected);
        emit progress->cancel();
        QCOMPARE(rejected.size(), 1);
        QVERIFY(!dialog.isVisible());
    }

    // Mended: a total of 0 sets 0 (100 ÷ 0 × 0 is not a number).
    void indicator_at_zero()
    {
        VJournalWindow window(false);
        settle(window);
        emit window.records_loader().loading(50, 100);
        QCOMPARE(bar_value(indicator(window)), 50);
        emit window.records_loader().loading(0, 0);
        QCOMPARE(bar_value(indicator(window)), 0);
        QVERIFY(indicator(window)->isHidden());
    }

    // Mended: a second import while the first is busy shows only the second file.
    void second_import_while_busy()
    {
        VJournalWindow window(false);
        settle(window);
        answered_dialogs dialogs;
        dialogs.path = write_journal_file(dir, QStringLiteral("first.txt"), 20000, QStringLiteral("first"));
        const QString second = write_journal_file(dir, QStringLiteral("second.txt"), 30, QStringLiteral("second"));
        action(window, "act_import")->trigger();
        QVERIFY(import_and_wait(window, dialogs, second));
        settle(window);
        const QStringList lines = view_lines(window);
        QCOMPARE(lines.size(), 30);
        QVERIFY(lines.first().endsWith(QStringLiteral("second 0")));
        QCOMPARE(lines.filter(QStringLiteral("first")).size(), 0);
    }

    // Mended: "Применить фильтр" during an import leaves only journal records.
    void filter_applied_during_import()
    {
        VJournalWindow window(false);
        settle(window);
        answered_dialogs dialogs;
        dialogs.path = write_journal_file(dir, QStringLiteral("during.txt"), 20000, QStringLiteral("during"));
        action(window, "act_import")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(window.records_loader().busy(), 30000);
        window.findChild<QToolButton*>(QStringLiteral("apply_btn"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(!window.journal_importer().isRunning(), 30000);
        QCoreApplication::sendPostedEvents(&window, QEvent::MetaCall);
        journal()->info(logs::category::core, QStringLiteral("test"), QStringLiteral("after"),
                        QStringLiteral("Journal record after the filter"), 0);
        settle(window);
        window.flush_pending();
        QCOMPARE(view_lines(window).filter(QStringLiteral("during")).size(), 0);
        QVERIFY(shows(window, QStringLiteral("Journal record after the filter")));
        QVERIFY(output(window)->is_live());
    }

private:
    QTemporaryDir dir;
};

// What cannot stay in the view is not drawn; the loader's pacing.
class journal_loader_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QApplication::setQuitOnLastWindowClosed(false);
        journal()->set_stdout_enabled(false);
        QVERIFY(dir.isValid());
    }

    void drops_beyond_the_view()
    {
        lazy_loader loader;
        loader.set_keep_blocks(500);
        QList<int> portions;
        qint64 skipped = 0;
        loader.set_callback([&](const QList<logs::record>& p) { portions << p.size(); },
                            [&](qint64 records, qint64) { skipped += records; });
        QList<logs::record> records;
        for (int i = 0; i < 1000; ++i)
            records << file_record(i, QStringLiteral("queued"));
        loader.add(records);
        QCOMPARE(loader.left(), 500);
        QCOMPARE(loader.total(), 1000u);
        QSignalSpy loading(&loader, &lazy_loader::loading);
        loader.feed();
        QCOMPARE(skipped, 500);
        QCOMPARE(loading.last().at(0).toUInt(), 300u);
        while (loader.busy())
            loader.feed();
        QCOMPARE(portions, (QList<int>{200, 200, 100}));
        QCOMPARE(loading.last().at(0).toUInt(), 0u);
        loader.feed();
        QVERIFY(!loader.feed_timer().isActive());
    }

    // A 300 000-record file: the view's worth drawn after one line naming the
    // dropped, numbered as if all had been drawn.
    void large_import()
    {
        VJournalWindow window(false);
        settle(window);
        answered_dialogs dialogs;
        const int count = 300000;
        QVERIFY(import_and_wait(window, dialogs, write_journal_file(dir, QStringLiteral("large.txt"), count)));
        settle(window);
        const QTextDocument* document = output(window)->document();
        const int kept = static_cast<int>(VJournalWindow::pending_block_limit);
        QCOMPARE(document->blockCount(), VJournalTextWidget::max_blocks);
        QCOMPARE(document->firstBlock().text(), QStringLiteral("Пропущено записей: %L1").arg(count - kept));
        QCOMPARE(VJournalTextWidget::tag_value(document->firstBlock()), quint64(0));
        QCOMPARE(VJournalTextWidget::tag_value(document->firstBlock().next()), quint64(count - kept + 1));
        QCOMPARE(VJournalTextWidget::tag_value(document->lastBlock().previous()), quint64(count));
        QVERIFY(document->lastBlock().previous().text().endsWith(QStringLiteral("imported %1").arg(count - 1)));
    }

    // The importer hands chunks over as it parses them: the window takes what is
    // queued in turns of a bounded time, so that the event loop runs between them.
    void chunks_taken_in_turns()
    {
        VJournalWindow window(false);
        settle(window);
        ticking_clock clock;
        window.set_clock(&clock);
        answered_dialogs dialogs;
        dialogs.path = write_journal_file(dir, QStringLiteral("turns.txt"), 30000);
        std::atomic<int> signalled{0};
        connect(&window.journal_importer(), &logs::importer::chunk, &window.journal_importer(),
                [&signalled] { ++signalled; }, Qt::DirectConnection);
        action(window, "act_import")->trigger();
        // The importer waits once max_chunks_ahead are queued and not taken (the
        // window's events wait meanwhile, so it takes none).
        QDeadlineTimer limit(30000);
        while (signalled.load() < logs::importer::max_chunks_ahead && !limit.hasExpired())
            QThread::msleep(5);
        QCOMPARE(signalled.load(), logs::importer::max_chunks_ahead);

        // Each look at the clock moves it 1 ms: one turn takes at most 20 chunks
        // (what is queued, and what the importer adds meanwhile).
        const uint turn = uint(VJournalWindow::chunk_budget_ms * logs::importer::chunk_size);
        emit window.journal_importer().chunk();
        QVERIFY(window.records_loader().total() >= uint(logs::importer::chunk_size));
        QVERIFY(window.records_loader().total() <= turn);
        // Nothing is drawn while the file is parsed: the oldest may yet be left out.
        window.records_loader().feed();
        QCOMPARE(window.records_loader().left(), int(window.records_loader().total()));
        QTRY_VERIFY_WITH_TIMEOUT(!window.journal_importer().isRunning() && !window.chunks_waiting(), 60000);
        QCoreApplication::sendPostedEvents(&window, QEvent::MetaCall);
        QTRY_VERIFY_WITH_TIMEOUT(!window.chunks_waiting(), 60000);
        QCOMPARE(window.records_loader().total(), 30000u);
        settle(window);
        QVERIFY(view_lines(window).last().endsWith(QStringLiteral("imported 29999")));
    }

    // A reload over more than the view keeps draws the newest; records added
    // meanwhile follow them.
    void large_reload()
    {
        const qint64 former = journal()->get_max_count();
        journal()->set_max_count(1000000);
        const int count = 300000;
        for (int i = 0; i < count; ++i)
            journal()->add_nofunc(logs::message_level::info, logs::category::core, QStringLiteral("bulk"),
                                  QStringLiteral("held %1").arg(i), 0);
        VJournalWindow window(false);
        QVERIFY(window.records_loader().busy());
        journal()->info(logs::category::core, QStringLiteral("test"), QStringLiteral("meanwhile"),
                        QStringLiteral("Added meanwhile"), 0);
        window.flush_pending();
        QVERIFY(!shows(window, QStringLiteral("Added meanwhile")));
        settle(window);
        window.flush_pending();
        const QStringList lines = view_lines(window);
        // The newest held record, then what came meanwhile (the window's own
        // registration notice among it).
        const QStringList held = lines.filter(QStringLiteral("held "));
        QVERIFY(held.last().endsWith(QStringLiteral("held %1").arg(count - 1)));
        const int newest = lines.indexOf(held.last());
        QVERIFY(lines.indexOf(QRegularExpression(QStringLiteral(".*Added meanwhile$"))) > newest);
        QVERIFY(lines.size() >= VJournalWindow::pending_block_limit - 10);
        QVERIFY(!shows(window, QStringLiteral("Пропущено записей")));
        journal()->set_max_count(former);
        journal()->clear();
    }

    // "Применить фильтр" over a full view empties and refills it in turns of the
    // window's clock: the click returns with the old text still there, and every
    // turn ends once its time is used.
    void filter_applied_in_turns()
    {
        const qint64 former = journal()->get_max_count();
        journal()->set_max_count(1000000);
        const int count = 60000;
        for (int i = 0; i < count; ++i)
            journal()->add_nofunc(logs::message_level::info, logs::category::core, QStringLiteral("bulk"),
                                  QStringLiteral("filtered %1").arg(i), 0);
        VJournalWindow window(false);
        settle(window);
        window.flush_pending();
        const int shown = output(window)->document()->blockCount();
        QVERIFY(shown > count);

        ticking_clock clock;
        window.set_clock(&clock);
        window.findChild<QToolButton*>(QStringLiteral("apply_btn"))->click();
        QCOMPARE(label_text(window, "state_label"), QStringLiteral("Приём"));
        QVERIFY(window.records_loader().busy());
        QVERIFY(output(window)->document()->blockCount() > shown / 2);
        int turns = 0;
        while (window.records_loader().busy() && turns < 100000) {
            const auto before = clock.steady();
            window.records_loader().feed();
            // One look past the budget at most, and the look that ends the turn.
            QVERIFY(clock.steady() - before <= std::chrono::milliseconds(VJournalWindow::reload_turn_ms + 4));
            ++turns;
        }
        QVERIFY(turns > 10);
        window.flush_pending();
        const QStringList lines = view_lines(window).filter(QStringLiteral("filtered "));
        QCOMPARE(lines.size(), count);
        QVERIFY(lines.first().endsWith(QStringLiteral("filtered 0")));
        QVERIFY(lines.last().endsWith(QStringLiteral("filtered %1").arg(count - 1)));
        window.set_clock(nullptr);
        journal()->set_max_count(former);
        journal()->clear();
    }

private:
    QTemporaryDir dir;
};

VELUNAR_TEST(journal_import_test)
VELUNAR_TEST(journal_loader_test)
#include "test_journal_import.moc"
