// The talk-back section of the user settings: the microphone for talking to cameras.
#pragma once

#include "serialization/serializable.h"

namespace settings {

class talk_ : public serializable
{
public:
    // {"device": {"name": …}}; a missing name reads as empty.
    void read(const QJsonObject& object) override;
    QJsonObject write() const override;
    QString key() const override;

    // Name of the audio input; empty: the system's default input.
    QString device;
};

} // namespace settings
