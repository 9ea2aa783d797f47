#include "common/view_grid_config.h"

#include "common/tree_log.h"
#include "serialization/json_forms.h"

#include <QtCore/QSet>
#include <QtCore/QVector>

#include <array>
#include <limits>

namespace common {

namespace {

// Whether the span covers the position of a grid `columns` wide: some row offset
// r < height and column offset c < width give origin + r × columns + c.
bool covers(const view_grid_config::span& s, qint64 position, quint64 columns)
{
    if (s.width == 0 || s.height == 0 || columns == 0)
        return false;
    const qint64 d = position - s.origin;
    if (d < 0)
        return false;
    const auto w = static_cast<qint64>(std::min<quint64>(s.width, std::numeric_limits<qint64>::max() / 2));
    const auto h = static_cast<qint64>(std::min<quint64>(s.height, std::numeric_limits<qint64>::max() / 2));
    const auto cols = static_cast<qint64>(std::min<quint64>(columns, std::numeric_limits<qint64>::max() / 2));
    // The highest row offset that does not pass the position, and the lowest that
    // still reaches it within the span's width.
    const qint64 r_high = std::min(h - 1, d / cols);
    const qint64 r_low = d - w < 0 ? 0 : (d - w) / cols + 1;
    return r_low <= r_high;
}

} // namespace

view_grid_config::span::span(int o, quint64 w, quint64 h)
    : origin(o)
    , width(w)
    , height(h)
{
}

void view_grid_config::span::read(const QJsonObject& object)
{
    settings::read_field(object, QStringLiteral("origin"), origin);
    qint64 value = static_cast<qint64>(width);
    settings::read_field(object, QStringLiteral("width"), value);
    width = static_cast<quint64>(value);
    value = static_cast<qint64>(height);
    settings::read_field(object, QStringLiteral("height"), value);
    height = static_cast<quint64>(value);
}

QJsonObject view_grid_config::span::write() const
{
    return {
        {QStringLiteral("height"), settings::write_int64(static_cast<qint64>(height))},
        {QStringLiteral("origin"), origin},
        {QStringLiteral("width"), settings::write_int64(static_cast<qint64>(width))},
    };
}

bool view_grid_config::span::operator==(const span& other) const
{
    return origin == other.origin && width == other.width && height == other.height;
}

view_grid_config::view_grid_config(quint64 w, quint64 h)
    : width(w)
    , height(h)
{
}

view_grid_config view_grid_config::from_camera_count(quint64 n)
{
    // The largest count each side holds; no count gets a side of 9.
    static const std::array<std::pair<quint64, quint64>, 8> sides{{
        {1, 1}, {4, 2}, {9, 3}, {16, 4}, {25, 5}, {36, 6}, {49, 7}, {64, 8},
    }};
    for (const auto& [most, side] : sides) {
        if (n <= most)
            return {side, side};
    }
    return {max_shown_side, max_shown_side};
}

bool view_grid_config::is_spanned(int position) const
{
    if (!is_valid())
        return false;
    for (const span& s : spans) {
        if (covers(s, position, width))
            return true;
    }
    return false;
}

bool view_grid_config::any_spanned(const QList<int>& positions) const
{
    for (int p : positions) {
        if (is_spanned(p))
            return true;
    }
    return false;
}

QSize view_grid_config::span_size(int position) const
{
    if (is_valid()) {
        for (const span& s : spans) {
            if (s.origin == position)
                return {static_cast<int>(s.width), static_cast<int>(s.height)};
        }
    }
    return {1, 1};
}

bool view_grid_config::fits(const span& s) const
{
    if (!is_valid() || s.width == 0 || s.height == 0 || s.origin < 0)
        return false;
    const quint64 origin = static_cast<quint64>(s.origin);
    const quint64 row = origin / width;
    const quint64 column = origin % width;
    if (row >= height || s.width > width - column || s.height > height - row)
        return false;
    for (const span& other : spans) {
        if (other.origin < 0)
            continue;
        const quint64 o_row = static_cast<quint64>(other.origin) / width;
        const quint64 o_column = static_cast<quint64>(other.origin) % width;
        const bool columns_meet = column < o_column + other.width && o_column < column + s.width;
        const bool rows_meet = row < o_row + other.height && o_row < row + s.height;
        if (columns_meet && rows_meet)
            return false;
    }
    return true;
}

void view_grid_config::rebuild_slots()
{
    slot_map.clear();
    if (!is_valid())
        return;
    const quint64 total = width * height;
    if (total > static_cast<quint64>(std::numeric_limits<int>::max()))
        return;
    const int positions = static_cast<int>(total);

    // For every position, the first span in list order that covers it (-1: none).
    QVector<int> cover(positions, -1);
    for (int i = 0; i < spans.size(); ++i) {
        const span& s = spans.at(i);
        if (s.width == 0 || s.height == 0)
            continue;
        // Rows above the grid are skipped, so a negative origin costs nothing.
        const quint64 above = s.origin < 0 ? (static_cast<quint64>(-static_cast<qint64>(s.origin)) + width - 1) / width : 0;
        for (quint64 r = above; r < s.height; ++r) {
            const qint64 row_start = s.origin + static_cast<qint64>(r * width);
            if (row_start >= positions)
                break;
            const qint64 first = std::max<qint64>(row_start, 0);
            const qint64 last = std::min<qint64>(positions - 1, row_start + static_cast<qint64>(std::min<quint64>(s.width, total)) - 1);
            for (qint64 p = first; p <= last; ++p) {
                if (cover[static_cast<int>(p)] < 0)
                    cover[static_cast<int>(p)] = i;
            }
        }
    }

    QSet<int> origins_met;
    int slot = -1;
    for (int p = 0; p < positions; ++p) {
        const int i = cover.at(p);
        if (i >= 0) {
            const int origin = spans.at(i).origin;
            if (origins_met.contains(origin))
                continue;
            origins_met.insert(origin);
        }
        slot_map.insert(p, ++slot);
    }
}

int view_grid_config::slot_of_cell(int slot) const
{
    return slot_map.key(slot, slot);
}

namespace {

// A side read from a file: 0..max_side, with a warning when it had to change.
quint64 bounded_side(qint64 value, const char* name)
{
    if (value >= 0 && static_cast<quint64>(value) <= view_grid_config::max_side)
        return static_cast<quint64>(value);
    const quint64 bounded = value < 0 ? 0 : view_grid_config::max_side;
    log_view_tree(logs::message_level::warning, QStringLiteral("read"),
                  QStringLiteral("Grid %1 %2 out of range, set to %3")
                      .arg(QLatin1String(name))
                      .arg(value)
                      .arg(bounded));
    return bounded;
}

} // namespace

void view_grid_config::read(const QJsonObject& object)
{
    qint64 value = static_cast<qint64>(height);
    settings::read_field(object, QStringLiteral("height"), value);
    height = bounded_side(value, "height");
    value = static_cast<qint64>(width);
    settings::read_field(object, QStringLiteral("width"), value);
    width = bounded_side(value, "width");

    // The spans of the object (or the ones held when it has none), each checked
    // against the grid as read and against the spans kept before it.
    QList<span> candidates = spans;
    settings::refill_when_array(object, QStringLiteral("spans"), candidates);
    spans.clear();
    for (const span& s : qAsConst(candidates)) {
        if (fits(s)) {
            spans.append(s);
            continue;
        }
        log_view_tree(logs::message_level::warning, QStringLiteral("read"),
                      QStringLiteral("Span at %1 of %2 x %3 leaves the %4 x %5 grid or overlaps another, dropped")
                          .arg(s.origin)
                          .arg(s.width)
                          .arg(s.height)
                          .arg(width)
                          .arg(height));
    }
}

QJsonObject view_grid_config::write() const
{
    return {
        {QStringLiteral("height"), settings::write_int64(static_cast<qint64>(height))},
        {QStringLiteral("spans"), settings::write_list(spans)},
        {QStringLiteral("width"), settings::write_int64(static_cast<qint64>(width))},
    };
}

QString view_grid_config::key() const
{
    return QStringLiteral("grid");
}

} // namespace common
