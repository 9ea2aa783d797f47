#include "common/camera/ident.h"

#include "serialization/serializable.h"

#include <QtCore/QDebug>
#include <QtCore/QJsonArray>
#include <QtCore/QPair>
#include <QtCore/QSet>

namespace common::camera {

ident::ident(QString srv, uint number, camera::data options)
    : server(std::move(srv))
    , id(number)
    , data(options)
{
}

QString ident::to_string(bool short_form) const
{
    const QString number = QString::number(id);
    if (!short_form)
        return (server.isEmpty() ? QStringLiteral("-") : server) + QLatin1Char('/') + number;
    if (server.isEmpty())
        return QStringLiteral("M") + number;
    const int n = server.size();
    const QString head = server.mid(1, 2);
    // Characters n-3 and n-2, clipped to the text like QString::mid does.
    const int from = std::max(0, n - 3);
    const QString tail = server.mid(from, std::max(0, (n - 1) - from));
    return head + QLatin1Char('-') + tail + QLatin1Char(' ') + number;
}

void ident::read(const QJsonObject& object)
{
    int number = 0;
    settings::read_field(object, QStringLiteral("id"), number);
    id = static_cast<uint>(number);
    server = object.value(QStringLiteral("guid")).toString();
    data.read(object);
}

QJsonObject ident::write(bool without_data) const
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), static_cast<int>(id));
    object.insert(QStringLiteral("guid"), server);
    if (!without_data)
        data.write_into(object);
    return object;
}

bool ident::operator==(const ident& other) const
{
    return id == other.id && server == other.server;
}

bool ident::operator<(const ident& other) const
{
    if (server == other.server)
        return id < other.id;
    return server < other.server;
}

ident_list difference(const ident_list& a, const ident_list& b)
{
    // Server and id, as == compares them: linear in the sizes of both lists.
    QSet<QPair<QString, uint>> held;
    held.reserve(b.size());
    for (const ident& i : b)
        held.insert({i.server, i.id});
    ident_list result;
    for (const ident& i : a) {
        if (!held.contains({i.server, i.id}))
            result << i;
    }
    return result;
}

ident_list legacy_ident_list(const QJsonArray& array)
{
    ident_list result;
    for (const QJsonValue& element : array) {
        const QJsonObject object = element.toObject();
        int number = 0;
        settings::read_field(object, QStringLiteral("ID"), number);
        result << ident(object.value(QStringLiteral("GUID")).toString(), static_cast<uint>(number));
    }
    return result;
}

QDebug operator<<(QDebug debug, const ident& value)
{
    QDebugStateSaver saver(debug);
    debug.noquote() << value.to_string(false);
    return debug;
}

void register_meta_types()
{
    qRegisterMetaType<ident>("common::camera::ident");
    qRegisterMetaType<ident_list>("common::camera::ident_list");
    qRegisterMetaType<angle>("common::camera::angle");
    // QVariants holding idents then compare by server and number, as filter lists
    // and look-ups need; the view data takes no part. Once per process.
    static const bool comparators = QMetaType::registerComparators<ident>();
    Q_UNUSED(comparators)
}

} // namespace common::camera
