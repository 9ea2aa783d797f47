#include "common/view.h"

#include "common/tree_log.h"
#include "core/utils/clock.h"

#include <QtCore/QDateTime>
#include <QtCore/QJsonArray>
#include <QtGui/QIcon>

#include <cmath>

namespace common {

namespace {

using grid_config = view::grid_config;

// a × b, saturated far above any grid so that sums of areas cannot overflow.
qint64 area(quint64 a, quint64 b)
{
    constexpr quint64 ceiling = quint64(1) << 40;
    if (a == 0 || b == 0)
        return 0;
    if (a > ceiling / b)
        return static_cast<qint64>(ceiling);
    return static_cast<qint64>(a * b);
}

// The integer square root of n (rounded down).
quint64 whole_sqrt(quint64 n)
{
    constexpr quint64 largest = 0xFFFFFFFFu; // its square still fits
    quint64 s = std::min<quint64>(largest, static_cast<quint64>(std::sqrt(static_cast<double>(n))));
    while (s * s > n)
        --s;
    while (s < largest && (s + 1) * (s + 1) <= n)
        ++s;
    return s;
}

// The most cells a read may create for the grid: its cell count, or the largest
// grid's when it has none.
quint64 cell_limit(const grid_config& grid)
{
    return grid.is_valid() ? static_cast<quint64>(area(grid.width, grid.height)) : grid_config::max_cells;
}

void warn(const QString& function, const QString& text)
{
    log_view_tree(logs::message_level::warning, function, text);
}

// Appends empty camera cells up to target, never past the largest grid.
void fill_cells(QList<view::cell>& cells, quint64 target, const QString& function)
{
    if (target > grid_config::max_cells) {
        warn(function, QStringLiteral("%1 cells asked for, filled to %2").arg(target).arg(grid_config::max_cells));
        target = grid_config::max_cells;
    }
    while (static_cast<quint64>(cells.size()) < target)
        cells.append(view::cell());
}

// The budget that the views read on this thread take their cells from; null without one.
thread_local view_read_budget* current_budget = nullptr;

// Takes the cells of a view from the read budget when the read ends, whichever way.
class cells_taken
{
public:
    explicit cells_taken(const QList<view::cell>& cells)
        : cells(cells)
    {
    }
    ~cells_taken() { view_read_budget::take(static_cast<quint64>(cells.size())); }
    cells_taken(const cells_taken&) = delete;
    cells_taken& operator=(const cells_taken&) = delete;

private:
    const QList<view::cell>& cells;
};

const QString key_key = QStringLiteral("key");
const QString data_key = QStringLiteral("data");
const QString empty_key = QStringLiteral("empty");

} // namespace

view::view()
    : element(view_kind)
{
}

void view::read(const QJsonObject& object)
{
    const QJsonValue version = object.value(QStringLiteral("version"));
    if (version.isUndefined() || version.toInt(0) == 1)
        deserialize_v1(object);
    else
        deserialize_v2(object);
}

QJsonObject view::write() const
{
    for (const cell& c : cells) {
        if (c.key.type != storage::camera)
            return serialize_v2(clock);
    }
    return serialize_v1();
}

void view::deserialize_v1(const QJsonObject& object)
{
    grid.read_section(object);
    settings::read_field_or_zero(object, QStringLiteral("bounds"), bounds);
    qint64 stored_count = 0;
    settings::read_field_or_zero(object, QStringLiteral("count"), stored_count);
    cells.clear();
    settings::read_field_or_zero(object, QStringLiteral("id"), id);
    settings::read_field_or_zero(object, QStringLiteral("name"), name);
    type = view_kind;
    settings::read_field_or_zero(object, QStringLiteral("view_type"), view_type);

    // The count becomes cells through the fill to capacity when there is no grid.
    const quint64 limit = cell_limit(grid);
    count = stored_count < 0 ? 0 : std::min(static_cast<quint64>(stored_count), limit);
    if (stored_count < 0 || static_cast<quint64>(stored_count) > limit) {
        warn(QStringLiteral("deserialize_v1"),
             QStringLiteral("View \"%1\": count %2 out of range, set to %3").arg(name).arg(stored_count).arg(count));
    }

    const cells_taken taken(cells);
    const quint64 budget = view_read_budget::left();
    const QJsonArray cameras = object.value(QStringLiteral("cameras")).toArray();
    for (const QJsonValue& element : cameras) {
        const auto held = static_cast<quint64>(cells.size());
        if (held >= grid_config::max_cells) {
            warn(QStringLiteral("deserialize_v1"),
                 QStringLiteral("View \"%1\": %2 cameras listed, more than the largest grid's %3 cells: the rest are "
                                "left out")
                     .arg(name)
                     .arg(cameras.size())
                     .arg(grid_config::max_cells));
            break;
        }
        if (held >= budget) {
            view_read_budget::ran_out(name);
            break;
        }
        camera::ident camera;
        camera.read(element.toObject());
        cells.append(cell(camera));
    }
}

void view::deserialize_v2(const QJsonObject& object)
{
    const QString function = QStringLiteral("deserialize_v2");
    grid.read_section(object);
    bounds.clear();
    count = static_cast<quint64>(area(grid.width, grid.height));
    cells.clear();
    settings::read_field_or_zero(object, QStringLiteral("id"), id);
    settings::read_field_or_zero(object, QStringLiteral("name"), name);
    type = view_kind;
    view_type = 1;

    const quint64 limit = cell_limit(grid);
    const cells_taken taken(cells);
    const quint64 budget = view_read_budget::left();
    // How many of the wanted cells the read budget still allows; it warns when not all.
    const auto budget_room = [&](quint64 wanted) {
        const auto held = static_cast<quint64>(cells.size());
        const quint64 room = budget > held ? budget - held : 0;
        if (wanted > room)
            view_read_budget::ran_out(name);
        return std::min(wanted, room);
    };
    const QJsonArray entries = object.value(QStringLiteral("cells")).toArray();
    for (const QJsonValue& value : entries) {
        const QJsonObject entry = value.toObject();
        if (entry.contains(empty_key)) {
            const double wanted = entry.value(empty_key).toDouble(0);
            quint64 run = wanted >= 1 ? static_cast<quint64>(std::min(std::floor(wanted), 1e18)) : 0;
            const quint64 room = limit > static_cast<quint64>(cells.size()) ? limit - cells.size() : 0;
            if (run > room) {
                warn(function, QStringLiteral("View \"%1\": run of %2 empty cells exceeds its %3 cells, shortened to %4")
                                   .arg(name, QString::number(wanted, 'g', 17))
                                   .arg(limit)
                                   .arg(room));
                run = room;
            }
            const quint64 granted = budget_room(run);
            for (quint64 i = 0; i < granted; ++i)
                cells.append(cell());
            if (granted < run)
                return;
            continue;
        }
        if (static_cast<quint64>(cells.size()) >= grid_config::max_cells) {
            warn(function, QStringLiteral("View \"%1\": more cells listed than the largest grid's %2 cells: the rest "
                                          "are left out")
                               .arg(name)
                               .arg(grid_config::max_cells));
            break;
        }
        if (budget_room(1) == 0)
            return;
        if (!entry.contains(key_key)) {
            log_view_tree(logs::message_level::error, function,
                          QStringLiteral("Missing \"key\" field while loading v2 view data, aborting bad view loading"));
            return;
        }
        cell c;
        c.key = storage::entry_key::from_string(entry.value(key_key).toString());
        if (c.key.type == storage::camera) {
            if (!entry.contains(data_key)) {
                log_view_tree(logs::message_level::error, function,
                              QStringLiteral("Missing \"data\" field while loading v2 view camera \"%1\" data, "
                                             "aborting bad view loading")
                                  .arg(c.key.to_string()));
                return;
            }
            c.camera.server = c.key.server;
            c.camera.id = static_cast<uint>(c.key.id);
            c.camera.data = camera::data();
            c.camera.data.read(entry.value(data_key).toObject());
        }
        cells.append(c);
    }
    const quint64 target = capacity();
    const auto held = static_cast<quint64>(cells.size());
    if (target > held)
        fill_cells(cells, held + budget_room(target - held), QStringLiteral("fill_to_capacity"));
}

QJsonObject view::serialize_v1() const
{
    QJsonArray cameras;
    for (const cell& c : cells)
        cameras.append(c.camera.write());
    QJsonObject object{
        {QStringLiteral("bounds"), bounds},
        {QStringLiteral("cameras"), cameras},
        {QStringLiteral("count"), settings::write_int64(static_cast<qint64>(count))},
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("type"), view_kind},
        {QStringLiteral("view_type"), view_type},
    };
    if (grid.is_valid())
        object.insert(grid.key(), grid.write());
    return object;
}

QJsonObject view::serialize_v2(utils::clock* clock) const
{
    QJsonArray entries;
    int invalid = 0;
    for (const cell& c : cells) {
        if (!c.is_valid()) {
            ++invalid;
            continue;
        }
        if (invalid > 0)
            entries.append(QJsonObject{{empty_key, invalid}});
        invalid = 0;
        QJsonObject entry{{key_key, c.key.to_string()}};
        if (c.key.type == storage::camera)
            entry.insert(data_key, c.camera.data.write());
        entries.append(entry);
    }
    // Trailing invalid cells come back through the fill to capacity.
    const qint64 now = utils::clock::or_system(clock)->now().toSecsSinceEpoch();
    return {
        {QStringLiteral("cells"), entries},
        {QStringLiteral("created"), now},
        {grid.key(), grid.write()},
        {QStringLiteral("id"), id},
        {QStringLiteral("imported"), false},
        {QStringLiteral("name"), name},
        {QStringLiteral("type"), QStringLiteral("view")},
        {QStringLiteral("updated"), now},
        {QStringLiteral("version"), 2},
    };
}

QSize view::grid_size() const
{
    if (grid.is_valid())
        return {static_cast<int>(grid.width), static_cast<int>(grid.height)};
    const int side = static_cast<int>(whole_sqrt(count));
    return {side, side};
}

quint64 view::cell_count() const
{
    if (grid.is_valid())
        return static_cast<quint64>(area(grid.width, grid.height));
    const quint64 side = whole_sqrt(count);
    return side * side;
}

quint64 view::capacity() const
{
    if (!grid.is_valid())
        return count;
    qint64 slots_left = area(grid.width, grid.height);
    for (const grid_config::span& s : grid.spans)
        slots_left += 1 - area(s.width, s.height);
    // Spans set by hand may overlap; they never make the capacity negative.
    return slots_left < 0 ? 0 : static_cast<quint64>(slots_left);
}

QString view::grid_icon_name() const
{
    if (capacity() != cell_count() || grid.width != grid.height)
        return QStringLiteral(":svg/cam_view/grid_merged.svg");
    for (quint64 side = 1; side <= 8; ++side) {
        if (count == side * side)
            return QStringLiteral(":svg/cam_view/grid%1.svg").arg(side);
    }
    return {};
}

QIcon view::grid_icon() const
{
    const QString icon_name = grid_icon_name();
    return icon_name.isEmpty() ? QIcon() : QIcon(icon_name);
}

bool view::same_grid(const view& other) const
{
    if (view_type != other.view_type || grid.is_valid() != other.grid.is_valid())
        return false;
    if (!grid.is_valid() && count != other.count)
        return false;
    if (grid.width != other.grid.width || grid.height != other.grid.height)
        return false;
    if (grid.spans != other.grid.spans)
        return false;
    const int n = std::max(cells.size(), other.cells.size());
    const cell empty;
    for (int i = 0; i < n; ++i) {
        const cell& mine = i < cells.size() ? cells.at(i) : empty;
        const cell& theirs = i < other.cells.size() ? other.cells.at(i) : empty;
        if (mine.key.type != theirs.key.type)
            return false;
    }
    return true;
}

void view::fill_empty_cells()
{
    fill_cells(cells, cell_count(), QStringLiteral("fill_empty_cells"));
}

void view::fill_to_capacity()
{
    fill_cells(cells, capacity(), QStringLiteral("fill_to_capacity"));
}

void view::clear_spans()
{
    grid.spans.clear();
    fill_to_capacity();
}

void view::remove_span(int position)
{
    if (grid.is_spanned(position)) {
        for (int i = 0; i < grid.spans.size(); ++i) {
            if (grid.spans.at(i).origin == position) {
                grid.spans.removeAt(i);
                break;
            }
        }
    }
    fill_to_capacity();
}

bool view::add_cell(const cell& c)
{
    if (!cells.contains(cell()))
        return false;
    const int limit = static_cast<int>(std::min<quint64>(static_cast<quint64>(cells.size()), capacity()));
    for (int i = 0; i < limit; ++i) {
        if (!cells.at(i).is_valid()) {
            cells[i] = c;
            return true;
        }
    }
    return false;
}

bool view::add_camera(const camera::ident& camera)
{
    if (contains_camera(camera))
        return false;
    return add_cell(cell(camera));
}

void view::set_camera(int index, const camera::ident& camera)
{
    if (index >= 0 && index < cells.size())
        cells[index] = cell(camera);
}

void view::clear_cells()
{
    for (cell& c : cells)
        c = cell();
}

camera::ident_list view::cameras(bool only_valid) const
{
    camera::ident_list result;
    for (const cell& c : cells) {
        if (c.key.type == storage::camera && (!only_valid || c.camera.id != 0))
            result << c.camera;
    }
    return result;
}

int view::index_of_camera(const camera::ident& camera) const
{
    for (int i = 0; i < cells.size(); ++i) {
        if (cells.at(i).key.type == storage::camera && cells.at(i).camera == camera)
            return i;
    }
    return -1;
}

bool view::contains_camera(const camera::ident& camera) const
{
    return cells.contains(cell(camera));
}

bool view::has_cell_type(const QList<storage::entry_type>& types) const
{
    for (const cell& c : cells) {
        if (types.contains(static_cast<storage::entry_type>(c.key.type)))
            return true;
    }
    return false;
}

int view::next_quick_player()
{
    const int n = cells.size();
    if (n == 0) {
        quick_player_cursor = -1;
        return -1;
    }
    if (quick_player_cursor >= n)
        quick_player_cursor = -1;
    const int base = quick_player_cursor >= 0 ? quick_player_cursor : n - 1;
    for (int i = 1; i <= n; ++i) {
        const int index = (base + i) % n;
        if (cells.at(index).key.type == storage::quick_player) {
            quick_player_cursor = index;
            return index;
        }
    }
    quick_player_cursor = -1;
    return -1;
}

view view::from_camera(const camera::ident& camera)
{
    view v;
    v.count = 1;
    v.grid = grid_config(1, 1);
    v.cells.append(cell(camera));
    return v;
}

view_read_budget::view_read_budget(quint64 cells)
    : cells_left(current_budget ? std::min(cells, current_budget->cells_left) : cells)
    , outer(current_budget)
{
    current_budget = this;
}

view_read_budget::~view_read_budget()
{
    current_budget = outer;
}

quint64 view_read_budget::left()
{
    return current_budget ? current_budget->cells_left : grid_config::max_cells;
}

void view_read_budget::take(quint64 cells)
{
    for (view_read_budget* budget = current_budget; budget; budget = budget->outer)
        budget->cells_left -= std::min(cells, budget->cells_left);
}

void view_read_budget::ran_out(const QString& view_name)
{
    if (!current_budget || current_budget->warned)
        return;
    current_budget->warned = true;
    warn(QStringLiteral("read"), QStringLiteral("The views read together may hold no more cells: view \"%1\" and "
                                                "those read after it keep only the cells read so far")
                                     .arg(view_name));
}

void register_view_meta_types()
{
    qRegisterMetaType<view>("common::view");
    qRegisterMetaType<view::grid_config>("common::view::grid_config");
    qRegisterMetaType<view::grid_config::span>("common::view::grid_config::span");
}

} // namespace common
