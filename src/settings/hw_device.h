// A hardware decoding device of the user settings and whether it may be used.
#pragma once

#include "serialization/serializable.h"

namespace settings {

class hw_device : public serializable
{
public:
    hw_device(QString name = QString(), int index = 0, bool enable = false);

    // Each key replaces its field: a missing or mistyped one gives "", 0 or false.
    void read(const QJsonObject& object) override;
    QJsonObject write() const override;

    bool operator==(const hw_device& other) const;
    bool operator!=(const hw_device& other) const { return !(*this == other); }

    QString name;
    int index = 0;
    bool enable = false;
};

} // namespace settings
