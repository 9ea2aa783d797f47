// The SIP section of the user settings: intercom client switch and audio devices.
#pragma once

#include "serialization/serializable.h"

namespace settings {

class sip_ : public serializable
{
public:
    // An audio device as the SIP client reports it: its index and name.
    struct device {
        int id = 0;
        QString name;
    };

    // "enable" reads as false and "sn" as empty when missing; a missing device
    // object gives id 0 and an empty name.
    void read(const QJsonObject& object) override;
    QJsonObject write() const override;
    QString key() const override;
    // "enable", "sn"; device changes are told apart by the settings notifier.
    QStringList diff(const serializable& other, const QString& path) const override;

    QString sn;
    bool enable = true;
    device in_device;
    device out_device;
};

} // namespace settings
