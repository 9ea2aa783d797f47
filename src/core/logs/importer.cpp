#include "core/logs/importer.h"

#include "core/logs/journal_container.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QFile>
#include <QtCore/QMutexLocker>
#include <QtCore/QRegularExpression>

namespace logs {

namespace {

// Longest time the owner's thread waits for an import to notice a cancellation.
constexpr int stop_wait_ms = 30000;
// Bytes read between two cancellation checks.
constexpr qint64 read_block = 4 * 1024 * 1024;

// How a line takes part in a multi-line record.
enum class line_role {
    plain,       // a record's head line (or a whole single-line record)
    tree_head,   // journal text form, first line of a multi-line record: " ┬─ "
    tree_middle, // journal text form, " ├─ "
    tree_last,   // journal text form, " └─ "
    export_next, // export text, a following line: "├─ "
    export_last, // export text, the last line: "└─ "
};

// Every line of a multi-line record in the journal's text form is a full line
// whose message starts with the tree prefix.
const QRegularExpression& tree_line()
{
    static const QRegularExpression re(QStringLiteral(
        "^\\[\\d{4}.\\d{2}.\\d{2}, \\d{2}:\\d{2}:\\d{2}.\\d{3}\\] \\[\\s*\\w+\\] <.*?>:  ([┬├└])─ "));
    return re;
}

line_role role_of(const QString& line)
{
    if (line.startsWith(QStringLiteral("├─ ")))
        return line_role::export_next;
    if (line.startsWith(QStringLiteral("└─ ")))
        return line_role::export_last;
    if (!line.startsWith(QLatin1Char('[')))
        return line_role::plain;
    const QRegularExpressionMatch m = tree_line().match(line);
    if (!m.hasMatch())
        return line_role::plain;
    const QChar mark = m.captured(1).at(0);
    if (mark == QChar(0x252C))
        return line_role::tree_head;
    return mark == QChar(0x251C) ? line_role::tree_middle : line_role::tree_last;
}

// What lines an open block still takes.
enum class block_kind {
    closed, // none: the record is complete (or the block is an orphan)
    tree,   // text-form continuation lines
    plain,  // export continuation lines
};

} // namespace

importer::importer()
    : writer(category::journal, QStringLiteral("importer"))
{
    qRegisterMetaType<import_stage>("import_stage");
    qRegisterMetaType<import_stage>();
}

importer::~importer()
{
    cancel();
    if (!wait(QDeadlineTimer(stop_wait_ms)))
        warning(QStringLiteral("~importer"), QStringLiteral("Import thread did not stop in time"));
}

void importer::import_file(const QString& file_path)
{
    {
        QMutexLocker lock(&mutex);
        if (current_stage != import_stage::idle)
            return;
        // Claimed at once, so that a second call before the thread starts is ignored.
        current_stage = import_stage::opening;
        running = true;
        path = file_path;
    }
    // A finished or cancelled run is idle just before its thread returns.
    if (!wait(QDeadlineTimer(stop_wait_ms))) {
        warning(QStringLiteral("import_file"), QStringLiteral("Previous import thread did not stop in time"));
        QMutexLocker lock(&mutex);
        current_stage = import_stage::idle;
        running = false;
        path.clear();
        return;
    }
    start(QThread::InheritPriority);
}

void importer::cancel()
{
    QMutexLocker lock(&mutex);
    if (current_stage != import_stage::idle)
        running = false;
    taken.wakeAll();
}

QList<logs::record> importer::take_records()
{
    QMutexLocker lock(&mutex);
    if (chunks.isEmpty())
        return {};
    taken.wakeAll();
    return chunks.takeFirst();
}

void importer::set_stage(import_stage value)
{
    {
        QMutexLocker lock(&mutex);
        current_stage = value;
    }
    emit stage(value);
}

bool importer::is_running()
{
    QMutexLocker lock(&mutex);
    return running;
}

void importer::reset()
{
    failed_count = 0;
    data.clear();
    total = 0;
    parsed.clear();
    parsed_count = 0;
    QMutexLocker lock(&mutex);
    running = false;
    path.clear();
    current_stage = import_stage::idle;
}

void importer::fail(const QString& reason)
{
    warning(QStringLiteral("import_file"), QStringLiteral("Unable to import \"%1\": %2").arg(path, reason));
    // The general text, then what went wrong, on a line of its own.
    emit error(QStringLiteral("При импорте данных из файла \"%1\" возникли ошибки").arg(path) + QLatin1Char('\n')
               + reason);
    set_stage(import_stage::failed);
    reset();
}

void importer::run()
{
    set_stage(import_stage::opening);
    if (!read_file())
        return;

    if (path.endsWith(QStringLiteral(".vlj")) || path.endsWith(QStringLiteral(".gz"))) {
        set_stage(import_stage::decompressing);
        if (utils::is_foreign_gzip(data)) {
            warning(QStringLiteral("import_file"),
                    QStringLiteral("\"%1\" is a gzip file of another program, not a journal container").arg(path));
            fail(QStringLiteral("Файл сжат другой программой и не является журналом в формате этой программы"));
            return;
        }
        QString reason;
        data = utils::gunzip(data, &reason);
        if (!reason.isEmpty()) {
            fail(reason);
            return;
        }
        if (!is_running()) {
            reset();
            return;
        }
    }

    set_stage(import_stage::scanning);
    // The pieces are not split off: the walk finds them in place, so memory
    // stays with the content however many lines it holds.
    total = data.count('\n') + 1;
    if (!is_running()) {
        reset();
        return;
    }

    if (!parse_lines() || !load_records())
        return;

    set_stage(import_stage::finished);
    reset();
}

bool importer::read_file()
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        emit error(QStringLiteral("Невозможно открыть файл \"%1\" для чтения").arg(path));
        set_stage(import_stage::failed);
        reset();
        return false;
    }
    const qint64 size = file.size();
    if (size > utils::max_container_data) {
        fail(QStringLiteral("the file holds %1 bytes, more than %2").arg(size).arg(utils::max_container_data));
        return false;
    }
    data.reserve(static_cast<int>(size));
    while (!file.atEnd() && data.size() < size) {
        const QByteArray block = file.read(qMin(read_block, size - data.size()));
        if (block.isEmpty()) {
            if (file.error() != QFileDevice::NoError) {
                fail(file.errorString());
                return false;
            }
            break;
        }
        data += block;
        if (!is_running()) {
            reset();
            return false;
        }
    }
    if (!is_running()) {
        reset();
        return false;
    }
    return true;
}

bool importer::parse_block(const QStringList& block, bool tree_form)
{
    // Every record's head line holds its time in brackets. A head without "["
    // cannot parse, and is counted without asking the parser, whose records
    // (empty ones too) each read the clock: files of such lines stay fast.
    if (!block.first().contains(QLatin1Char('['))) {
        failed_count += block.size();
        return true;
    }
    // The parser takes the message lines from the lines after the head; in
    // the text form the head carries the first of them, so it goes in twice.
    record r = parse_line(tree_form ? QStringList{block.first()} + block : block);
    if (r.is_empty()) {
        failed_count += block.size();
        return true;
    }
    return add_parsed(r);
}

bool importer::add_parsed(const record& r)
{
    parsed.append(r);
    ++parsed_count;
    // A full chunk goes out as soon as it is parsed.
    if (parsed.size() >= chunk_size)
        return deliver(parsed);
    return true;
}

bool importer::deliver(QList<record>& ready, bool last)
{
    QMutexLocker lock(&mutex);
    chunks.append(std::move(ready));
    ready = QList<record>();
    lock.unlock();
    emit chunk();
    lock.relock();
    // Bounded waits: a cancel wakes it at once, and the loop checks again.
    while (!last && running && chunks.size() >= max_chunks_ahead)
        taken.wait(&mutex, QDeadlineTimer(100));
    return running;
}

bool importer::parse_lines()
{
    set_stage(import_stage::importing);
    emit progress(0, static_cast<uint>(total));

    QStringList block;
    bool tree_form = false;
    block_kind open = block_kind::closed;
    int start = 0; // of piece i in data
    for (int i = 0; i < total; ++i) {
        int end = data.indexOf('\n', start);
        if (end < 0)
            end = data.size();
        const int piece_start = start;
        start = end + 1;
        // A file written with CRLF line ends reads as one with LF.
        if (end > piece_start && data.at(end - 1) == '\r')
            --end;
        if (end == piece_start)
            continue;
        const QString line = QString::fromUtf8(data.constData() + piece_start, end - piece_start);
        const line_role role = role_of(line);

        const bool joins = (open == block_kind::tree && (role == line_role::tree_middle || role == line_role::tree_last))
                           || (open == block_kind::plain
                               && (role == line_role::export_next || role == line_role::export_last));
        if (!joins) {
            if (!block.isEmpty() && !parse_block(block, tree_form)) {
                reset();
                emit progress(0, 0);
                return false;
            }
            block.clear();
            tree_form = role == line_role::tree_head;
            open = tree_form ? block_kind::tree : (role == line_role::plain ? block_kind::plain : block_kind::closed);
        }
        block.append(line);
        if (role == line_role::tree_last || role == line_role::export_last)
            open = block_kind::closed;

        if (i % progress_step == 0) {
            if (!is_running()) {
                reset();
                emit progress(0, 0);
                return false;
            }
            emit progress(static_cast<uint>(i), static_cast<uint>(total));
        }
    }
    if (!block.isEmpty() && !parse_block(block, tree_form)) {
        reset();
        emit progress(0, 0);
        return false;
    }
    data.clear();

    emit progress(static_cast<uint>(total), static_cast<uint>(total));
    if (failed_count > 0)
        emit error(QStringLiteral("При импорте файла возникли ошибки, не обработано %1 строк").arg(failed_count));
    return true;
}

bool importer::load_records()
{
    if (!is_running()) {
        reset();
        return false;
    }
    set_stage(import_stage::loading);
    const uint count = static_cast<uint>(parsed_count);
    emit progress(0, count);

    // The full chunks went out while parsing; the walk keeps the progress and the
    // cancellation checks over all records, and the short last chunk goes out
    // at its end.
    for (int j = 0; j < parsed_count; ++j) {
        if (j % progress_step == 0) {
            if (!is_running()) {
                reset();
                return false;
            }
            emit progress(static_cast<uint>(j), count);
        }
    }
    if (!parsed.isEmpty())
        deliver(parsed, true);
    emit progress(count, count);
    return true;
}

} // namespace logs
