#include "settings/talk.h"

namespace settings {

void talk_::read(const QJsonObject& object)
{
    read_field_or_zero(object.value(QStringLiteral("device")).toObject(), QStringLiteral("name"), device);
}

QJsonObject talk_::write() const
{
    return {{QStringLiteral("device"), QJsonObject{{QStringLiteral("name"), device}}}};
}

QString talk_::key() const
{
    return QStringLiteral("talk");
}

} // namespace settings
