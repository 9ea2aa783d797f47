#include "storage/entry_key.h"

#include <QtCore/QStringList>

#include <tuple>

namespace storage {

entry_key::entry_key(QString srv, int t, quint64 i)
    : server(std::move(srv))
    , type(t)
    , id(i)
{
}

namespace {

// "server/kind/id" joined piece by piece: a server text may hold "%1" or any other
// placeholder, which a chain of arg() calls would fill in.
QString joined(const QString& server, const QString& kind, quint64 id)
{
    return server + QLatin1Char('/') + kind + QLatin1Char('/') + QString::number(id);
}

} // namespace

QString entry_key::to_string() const
{
    return joined(server.isEmpty() ? QStringLiteral("main") : server, entry_type_name(type), id);
}

entry_key entry_key::from_string(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('/'));
    if (parts.size() != 3)
        return {};
    entry_key key;
    key.server = parts.at(0) == QLatin1String("main") ? QString() : parts.at(0);
    key.type = entry_type_from_name(parts.at(1));
    bool ok = false;
    const uint id = parts.at(2).toUInt(&ok, 10);
    key.id = ok ? id : 0;
    return key;
}

QString entry_key::list_to_string(const QList<entry_key>& keys)
{
    QStringList texts;
    texts.reserve(keys.size());
    for (const entry_key& k : keys)
        texts << k.to_string();
    return texts.join(QLatin1Char(','));
}

QList<entry_key> entry_key::list_from_string(const QString& text)
{
    QList<entry_key> keys;
    const QStringList parts = text.split(QLatin1Char(','));
    keys.reserve(parts.size());
    for (const QString& part : parts)
        keys << from_string(part);
    return keys;
}

QString entry_key::to_display_string() const
{
    return joined(server.isEmpty() ? QStringLiteral("основной") : server, entry_type_label(type), id);
}

bool entry_key::operator==(const entry_key& other) const
{
    return server == other.server && type == other.type && id == other.id;
}

bool entry_key::operator<(const entry_key& other) const
{
    return std::tie(server, type, id) < std::tie(other.server, other.type, other.id);
}

void register_entry_key_meta_type()
{
    qRegisterMetaType<entry_key>("storage::entry_key");
}

} // namespace storage
