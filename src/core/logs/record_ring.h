// The journal's held records: a queue of records in a ring of cells, oldest first.
#pragma once

#include "core/logs/record.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

namespace logs {

// A full ring takes a new record in the cell of its oldest one, handing that one
// out: a journal at its bound replaces one record a store, touching one cell and
// allocating nothing. Cells are made only by appending, never by the record's
// default constructor (which reads the clock); a cell freed by take_front keeps
// an emptied record until it is written again.
class record_ring
{
public:
    bool empty() const { return count == 0; }
    std::size_t size() const { return count; }

    logs::record& operator[](std::size_t i) { return cells[index(i)]; }
    const logs::record& operator[](std::size_t i) const { return cells[index(i)]; }
    logs::record& front() { return cells[head]; }
    logs::record& back() { return cells[index(count - 1)]; }

    void push_back(logs::record&& r)
    {
        if (count < cells.size()) {
            cells[index(count)] = std::move(r);
        } else {
            // Every cell is taken: made in order, then one more.
            std::rotate(cells.begin(), cells.begin() + static_cast<std::ptrdiff_t>(head), cells.end());
            head = 0;
            cells.push_back(std::move(r));
        }
        ++count;
    }

    // Appends `r` in place of the oldest record, for a ring that holds at least
    // one record; `r` receives the oldest. The count stays. Only the cells' fields
    // change hands: nothing is made, copied or destroyed here.
    void replace_front(logs::record& r)
    {
        logs::record& oldest = cells[head];
        if (count < cells.size()) {
            // The new record goes after the last one, into an emptied cell, whose
            // leftovers then take the oldest record's place.
            swap_fields(cells[index(count)], r);
        }
        swap_fields(oldest, r);
        head = head + 1 == cells.size() ? 0 : head + 1;
    }

    // Removes the oldest record and returns it.
    logs::record take_front()
    {
        logs::record oldest = std::move(cells[head]);
        head = head + 1 == cells.size() ? 0 : head + 1;
        if (--count == 0)
            head = 0;
        return oldest;
    }

    // Moves every cell into `out` (records and emptied cells alike) and leaves
    // the ring empty.
    void clear_into(std::vector<logs::record>& out)
    {
        if (out.empty())
            out.swap(cells);
        else
            std::move(cells.begin(), cells.end(), std::back_inserter(out));
        cells.clear();
        head = 0;
        count = 0;
    }

private:
    static void swap_fields(logs::record& a, logs::record& b) noexcept
    {
        using std::swap;
        swap(a.flags, b.flags);
        a.function.swap(b.function);
        swap(a.id, b.id);
        swap(a.level, b.level);
        swap(a.memory, b.memory);
        a.lines.swap(b.lines);
        swap(a.category, b.category);
        a.source.swap(b.source);
        swap(a.repeats, b.repeats);
        a.first_time.swap(b.first_time);
        a.last_time.swap(b.last_time);
    }

    std::size_t index(std::size_t i) const
    {
        const std::size_t at = head + i;
        return at < cells.size() ? at : at - cells.size();
    }

    std::vector<logs::record> cells;
    std::size_t head = 0;
    std::size_t count = 0;
};

} // namespace logs
