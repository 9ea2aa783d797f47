// Fuzzes the check of a picture from a server before it is decoded: any bytes get a
// verdict without a read past them; a picture let through holds no more pixels, no
// more JPEG scans and no deeper PNG channels than the bounds; one let through is then
// decoded at a small size to its end.
#include "core/logs/journal.h"
#include "core/utils/outside_picture.h"
#include "fuzz_support.h"

#include <QtGui/QGuiApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::ensure_application<QGuiApplication>("fuzz_picture_check");
    fuzz::silence_qt_messages();
    fuzz::quiet_journal();
    if (size > 1 << 20)
        return 0;
    // Small pictures only: the decoder's own work is not what is fuzzed.
    constexpr qint64 max_pixels = 256 * 256;
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    utils::picture_header header;
    const utils::picture_fault fault = utils::check_picture(bytes, max_pixels, &header);
    if (fault != utils::picture_fault::none)
        return 0;
    if (qint64(header.size.width()) * header.size.height() > max_pixels || header.size.isEmpty())
        abort();
    if (header.format == "jpeg" && (header.scans < 1 || header.scans > utils::max_jpeg_scans))
        abort();
    if (header.format == "png" && header.depth > utils::max_png_depth)
        abort();
    utils::decode_picture(bytes, QSize(16, 16), max_pixels);
    return 0;
}
