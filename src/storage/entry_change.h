// One change of the storage controller's content.
#pragma once

#include "storage/entry_key.h"

namespace storage {

struct entry_change {
    enum : int { added = 0, edited = 1, removed = 2 };

    int kind = added;
    entry_key key;

    // "добавление основной/карта/3"
    QString description() const;
};

} // namespace storage
