#include "displays/edid.h"

#include <QtCore/QHash>

namespace displays {

namespace {

// The maker identifier: three 5-bit letters (1 is "A") in a big-endian word.
constexpr int maker_offset = 8;
// The product code: a little-endian word.
constexpr int product_offset = 10;
// The four 18-byte descriptors, in the order they are looked at.
constexpr int descriptor_offsets[] = {54, 72, 90, 108};
// A descriptor that starts with three zero bytes and this tag holds the monitor name.
constexpr unsigned char monitor_name_tag = 0xFC;
constexpr int descriptor_text_offset = 5;
constexpr int descriptor_text_size = 13;

quint8 byte_at(const QByteArray& edid, int offset)
{
    return static_cast<quint8>(edid.at(offset));
}

QString descriptor_name(const QByteArray& edid)
{
    for (int offset : descriptor_offsets) {
        if (byte_at(edid, offset) != 0 || byte_at(edid, offset + 1) != 0 || byte_at(edid, offset + 2) != 0
            || byte_at(edid, offset + 3) != monitor_name_tag)
            continue;
        QByteArray text = edid.mid(offset + descriptor_text_offset, descriptor_text_size);
        const int line_feed = text.indexOf('\n');
        if (line_feed >= 0)
            text.truncate(line_feed);
        return QString::fromLatin1(text).trimmed();
    }
    return QString();
}

} // namespace

QString pnp_vendor_name(const QString& id)
{
    static const QHash<QString, QString> makers{
        {QStringLiteral("AAC"), QStringLiteral("AcerView")},   {QStringLiteral("ACR"), QStringLiteral("Acer")},
        {QStringLiteral("AOC"), QStringLiteral("AOC")},        {QStringLiteral("APP"), QStringLiteral("Apple")},
        {QStringLiteral("ASU"), QStringLiteral("ASUS")},       {QStringLiteral("AUO"), QStringLiteral("AU Optronics")},
        {QStringLiteral("BNQ"), QStringLiteral("BenQ")},       {QStringLiteral("BOE"), QStringLiteral("BOE")},
        {QStringLiteral("CMO"), QStringLiteral("Chi Mei")},    {QStringLiteral("DEL"), QStringLiteral("Dell")},
        {QStringLiteral("ENC"), QStringLiteral("EIZO")},       {QStringLiteral("EIZ"), QStringLiteral("EIZO")},
        {QStringLiteral("GBT"), QStringLiteral("Gigabyte")},   {QStringLiteral("GSM"), QStringLiteral("LG")},
        {QStringLiteral("HEI"), QStringLiteral("Hyundai")},    {QStringLiteral("HPN"), QStringLiteral("HP")},
        {QStringLiteral("HSD"), QStringLiteral("HannStar")},   {QStringLiteral("HWP"), QStringLiteral("HP")},
        {QStringLiteral("IVM"), QStringLiteral("iiyama")},     {QStringLiteral("LEN"), QStringLiteral("Lenovo")},
        {QStringLiteral("LGD"), QStringLiteral("LG")},         {QStringLiteral("MSI"), QStringLiteral("MSI")},
        {QStringLiteral("NEC"), QStringLiteral("NEC")},        {QStringLiteral("CMN"), QStringLiteral("Innolux")},
        {QStringLiteral("PHL"), QStringLiteral("Philips")},    {QStringLiteral("SAM"), QStringLiteral("Samsung")},
        {QStringLiteral("SEC"), QStringLiteral("Seiko/Epson")}, {QStringLiteral("SHP"), QStringLiteral("Sharp")},
        {QStringLiteral("SNY"), QStringLiteral("Sony")},       {QStringLiteral("TSB"), QStringLiteral("Toshiba")},
        {QStringLiteral("VSC"), QStringLiteral("ViewSonic")},  {QStringLiteral("YMH"), QStringLiteral("Yamaha")},
    };
    return makers.value(id, id);
}

QString edid_maker_id(const QByteArray& edid)
{
    if (edid.size() < edid_block_size)
        return QString();
    const int word = (byte_at(edid, maker_offset) << 8) | byte_at(edid, maker_offset + 1);
    QString letters;
    for (int shift : {10, 5, 0})
        letters += QChar(((word >> shift) & 0x1F) + 64);
    return letters;
}

QString edid_product_code(const QByteArray& edid)
{
    if (edid.size() < edid_block_size)
        return QString();
    const int code = byte_at(edid, product_offset) | (byte_at(edid, product_offset + 1) << 8);
    return QStringLiteral("%1").arg(code, 4, 16, QLatin1Char('0')).toUpper();
}

QString edid_monitor_name(const QByteArray& edid)
{
    if (edid.size() < edid_block_size)
        return QString();
    const QString maker = pnp_vendor_name(edid_maker_id(edid));
    QString product = descriptor_name(edid);
    if (product.isEmpty())
        product = edid_product_code(edid);
    if (!maker.isEmpty() && !product.contains(maker, Qt::CaseInsensitive))
        return QStringLiteral("%1 %2").arg(maker, product);
    return product;
}

QString edid_hardware_id(const QByteArray& edid)
{
    if (edid.size() < edid_block_size)
        return QString();
    return edid_maker_id(edid) + edid_product_code(edid);
}

QString maker_model_name(const QString& manufacturer, const QString& model)
{
    const QString trimmed_model = model.trimmed();
    const QString maker = manufacturer.trimmed();
    if (trimmed_model.isEmpty())
        return maker;
    if (maker.isEmpty() || trimmed_model.contains(maker, Qt::CaseInsensitive))
        return trimmed_model;
    return QStringLiteral("%1 %2").arg(maker, trimmed_model);
}

} // namespace displays
