// The journal window's import of saved journal files.
#include "debug/VJournalWindow.h"

#include "core/utils/clock.h"
#include "debug/VJournalImport.h"
#include "widgets/VCancelableProgress.h"
#include "widgets/dialog_runners.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtWidgets/QMessageBox>

namespace debug {

void VJournalWindow::connect_import()
{
    qRegisterMetaType<logs::importer::import_stage>("import_stage");
    // While a turn waits for its timer, the chunks it will take need no call of their own.
    connect(&importer, &logs::importer::chunk, this, [this] {
        if (!chunks_scheduled)
            take_chunks();
    });
    connect(&importer, &logs::importer::error, this, [this](const QString& message) {
        if (discarding)
            return;
        // The message holds a file name: shown as it is, never as markup.
        QMessageBox box(QMessageBox::Warning, tr("Выбор файла журнала"), message, QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText);
        widgets::dialog_runners::run_box(&box);
    });
    connect(&importer, &logs::importer::progress, this, [this](uint value, uint total) {
        if (!discarding && importing)
            import_dialog->set_progress(value, total);
    });
    connect(&importer, &logs::importer::stage, this, &VJournalWindow::import_stage_changed);
    // However the import ended, what it queued last is taken and drawing goes on.
    connect(&importer, &QThread::finished, this, [this] {
        if (!chunks_scheduled)
            take_chunks();
    });
    connect(&loader, &lazy_loader::loading, this, &VJournalWindow::show_loading);
    connect(import_dialog, &QDialog::rejected, &importer, &logs::importer::cancel);
    connect(status_loader, &VCancelableProgress::cancel, &loader, &lazy_loader::clear);
}

void VJournalWindow::on_act_import_triggered()
{
    const QString path = widgets::dialog_runners::run_open_path(
        this, tr("Выбор файла журнала"), QString(),
        QStringList{tr("Журнал Velunar (*.vlj *.gz)"), tr("Текстовый файл (*.txt *.log)"),
                    tr("Все файлы журнала (*.vlj *.gz *.txt *.log)")}
            .join(QStringLiteral(";;")));
    if (path.isEmpty())
        return;
    // An import still running (a cancel it has not noticed yet) would go on
    // feeding the view under the new file's name.
    drop_running_import();
    set_stopped(true);
    shown_ids.clear();
    output->clear_records();
    loader.clear();
    update_chars_label();
    update_counters();
    draw_through_loader(true);
    importing = true;
    import_dialog->start(path);
    importer.import_file(path);
}

void VJournalWindow::drop_running_import()
{
    if (importer.isRunning()) {
        importer.cancel();
        if (!importer.wait(QDeadlineTimer(import_stop_wait_ms)))
            importer.cancel();
    }
    // What it parsed, and its signals still queued for this window, go unused.
    discarding = true;
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    while (!importer.take_records().isEmpty()) {
    }
    discarding = false;
    importing = false;
}

void VJournalWindow::take_chunks()
{
    // The importer hands over one chunk a call: take them all, for a while at a
    // time. A file's records come at once, and taking a million of them (most only
    // to be left out) would keep the event loop waiting.
    chunks_scheduled = false;
    utils::clock* timer = utils::clock::or_system(clock);
    const utils::clock::steady_point start = timer->steady();
    const std::chrono::nanoseconds budget = std::chrono::milliseconds(chunk_budget_ms);
    for (;;) {
        const QList<logs::record> records = importer.take_records();
        if (records.isEmpty()) {
            // While the file is parsed the loader keeps the newest view's worth
            // undrawn: what comes later may push the oldest out before they are drawn.
            loader.set_held(importing && importer.isRunning());
            return;
        }
        if (importing && !discarding)
            loader.add(records);
        if (timer->steady() - start >= budget)
            break;
    }
    // The next turn comes by a timer, after the window's queued events (a chunk
    // signal queued per chunk, paints) and the timers due meanwhile: a queued call
    // would run in the same pass over the queue and the loop would still wait.
    // What the loader holds waits for the rest, which may push it out of the view.
    chunks_scheduled = true;
    loader.set_held(true);
    timer->single_shot(chunk_pause_ms, this, [this] { take_chunks(); });
}

void VJournalWindow::import_stage_changed(logs::importer::import_stage stage)
{
    if (discarding || !importing)
        return;
    using stage_type = logs::importer::import_stage;
    switch (stage) {
    case stage_type::decompressing:
        import_dialog->set_operation(tr("Декомпрессия…"));
        break;
    case stage_type::finished:
        import_dialog->set_operation(tr("Завершено"));
        update_chars_label();
        update_counters();
        import_dialog->close();
        break;
    case stage_type::failed:
        import_dialog->set_operation(tr("Ошибка"));
        break;
    case stage_type::idle:
        break;
    case stage_type::importing:
        import_dialog->set_operation(tr("Импорт данных…"));
        break;
    case stage_type::loading:
        import_dialog->set_operation(tr("Загрузка записей…"));
        break;
    case stage_type::opening:
        import_dialog->set_operation(tr("Открывается файл…"));
        break;
    case stage_type::scanning:
        import_dialog->set_operation(tr("Получение сведений…"));
        break;
    }
}

void VJournalWindow::show_loading(uint left, uint total)
{
    if (status_loader->isHidden())
        status_loader->show();
    // A total of 0 gives 0: 100 ÷ 0 × 0 has no value.
    status_loader->setValue(total == 0 ? 0 : static_cast<int>(100.0 - 100.0 / total * left));
    if (left == 0)
        status_loader->hide();
}

} // namespace debug
