// Data attached to an entry (a camera's view options, for example).
#pragma once

#include <QtCore/QJsonObject>

namespace storage {

class entry_data_base
{
public:
    virtual ~entry_data_base() = default;
    virtual void read(const QJsonObject& object) = 0;
    virtual QJsonObject write() const = 0;
};

} // namespace storage
