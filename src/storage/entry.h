// An entry key with its attached data, as dropped on grid cells.
#pragma once

#include "storage/entry_data_base.h"
#include "storage/entry_key.h"

#include <memory>

namespace storage {

struct entry {
    std::shared_ptr<entry_data_base> data; // null when nothing is attached
    entry_key key;
};

} // namespace storage
