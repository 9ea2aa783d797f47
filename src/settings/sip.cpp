#include "settings/sip.h"

namespace settings {

namespace {

const QString enable_key = QStringLiteral("enable");
const QString sn_key = QStringLiteral("sn");
const QString in_device_key = QStringLiteral("in_device");
const QString out_device_key = QStringLiteral("out_device");

sip_::device read_device(const QJsonObject& object)
{
    sip_::device d;
    read_field(object, QStringLiteral("id"), d.id);
    read_field(object, QStringLiteral("name"), d.name);
    return d;
}

QJsonObject write_device(const sip_::device& d)
{
    return {{QStringLiteral("id"), d.id}, {QStringLiteral("name"), d.name}};
}

} // namespace

void sip_::read(const QJsonObject& object)
{
    read_field_or_zero(object, enable_key, enable);
    read_field_or_zero(object, sn_key, sn);
    in_device = read_device(object.value(in_device_key).toObject());
    out_device = read_device(object.value(out_device_key).toObject());
}

QJsonObject sip_::write() const
{
    return {{enable_key, enable},
            {in_device_key, write_device(in_device)},
            {out_device_key, write_device(out_device)},
            {sn_key, sn}};
}

QString sip_::key() const
{
    return QStringLiteral("sip");
}

QStringList sip_::diff(const serializable& other, const QString& path) const
{
    const auto& o = static_cast<const sip_&>(other);
    QStringList entries;
    diff_field(entries, enable_key, enable, o.enable);
    diff_field(entries, sn_key, sn, o.sn);
    return prefixed(entries, path);
}

} // namespace settings
