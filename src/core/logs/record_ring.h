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

    // Appends `r` in place of the oldest record, which is moved to the end of
    // `out`, for a ring that holds at least one record. The count stays.
    void replace_front(logs::record&& r, std::vector<logs::record>& out)
    {
        logs::record& oldest = cells[head];
        out.push_back(std::move(oldest));
        if (count == cells.size()) {
            oldest = std::move(r);
            head = head + 1 == cells.size() ? 0 : head + 1;
            return;
        }
        head = head + 1 == cells.size() ? 0 : head + 1;
        cells[index(count - 1)] = std::move(r);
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
