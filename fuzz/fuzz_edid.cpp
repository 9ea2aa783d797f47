// Fuzzes the decoding of monitor EDID blocks: maker letters, product code, the name
// descriptors and the hardware id, on blocks of any length.
#include "displays/edid.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray block(reinterpret_cast<const char*>(data), static_cast<int>(size > 4096 ? 4096 : size));
    const QString name = displays::edid_monitor_name(block);
    const QString id = displays::edid_hardware_id(block);
    if (block.size() < displays::edid_block_size) {
        if (!name.isEmpty() || !id.isEmpty())
            abort();
        return 0;
    }
    // Three letters and four hexadecimal digits; a name of at most the maker and 13
    // characters.
    if (id.size() != 7 || name.isEmpty() || name.size() > 13 + 1 + 12)
        abort();
    return 0;
}
