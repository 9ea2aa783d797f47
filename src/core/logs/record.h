// One journal record: levels, categories, flags, text form and parser.
#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace logs {

enum class message_level : qint32 {
    trace = 0,
    debug = 1,
    perf = 2,
    info = 3,
    warning = 4,
    error = 5,
    critical = 6,
};

// Journal categories; every logging object is created with one.
namespace category {
enum : int {
    unspecified = 0,
    ffmpeg = 1,
    qt = 2,
    analytics = 3,
    api = 4,
    console = 5,
    core = 6,
    displays = 7,
    downloads = 8,
    events = 9,
    hw_accel = 10,
    journal = 11,
    player = 12,
    thread_p = 13,
    old_log = 14,
    map = 15,
    metrics = 16,
    models = 17,
    plan = 18,
    recording = 19,
    server = 20,
    servers = 21,
    sound = 22,
    storage = 23,
    updater = 24,
    view = 25,
    zones = 26,
};
constexpr int count = 27;
} // namespace category

// Record flags.
namespace flag {
enum : int {
    merge = 1,   // fold into an identical last record
    show_id = 2, // print the record id before each line
    json = 4,    // the message is indented JSON
};
} // namespace flag

// What a record counts in the memory estimate besides the UTF-8 bytes of its lines.
constexpr qint64 record_base_memory = 312;

// record_ring swaps records field by field: a field added here is added there too.
struct record {
    qint32 flags = 0;
    QString function;
    qint64 id = 0;
    message_level level = message_level::trace;
    qint64 memory = 0;
    QStringList lines; // no lines: the empty record, standing for "no record"
    qint32 category = 0;
    QString source;
    qint64 repeats = 0;
    QDateTime first_time;
    QDateTime last_time;

    // Both times set to the current local time.
    record();

    bool is_empty() const { return lines.isEmpty(); }

    // Compares function, level, lines, category and source only.
    bool operator==(const record& other) const;
    bool operator!=(const record& other) const { return !(*this == other); }

    // record_base_memory plus the UTF-8 bytes of every line.
    void calculate_memory();
};

// Throws std::invalid_argument for a value outside the seven levels.
QString level_name(message_level level);
// "Unspecified" for a number outside the table.
QString category_name(int category);
// Exact match; throws std::invalid_argument("Bad string value ...") otherwise.
int category_from_name(const QString& name);
// "Core" or "Core/name".
QString source_text(int category, const QString& name);

bool test_flag(int flags, int flag);
bool has_line_breaks(const QStringList& lines);
// Splits every element at line feeds, keeping empty pieces.
QStringList split_lines(const QStringList& lines);

// "[time] [   level] <source>: prefix[id] line" per line, joined by "\n".
QString record_to_log_text(const record& r, bool trailing_newline);
// Parses a head line and its following lines; the empty record on failure.
record parse_line(const QStringList& block);

} // namespace logs
