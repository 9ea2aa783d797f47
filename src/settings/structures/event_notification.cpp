#include "settings/structures/event_notification.h"

namespace settings::structures {

namespace {

const QString camera_key = QStringLiteral("camera");
const QString enabled_key = QStringLiteral("enabled");
const QString journal_key = QStringLiteral("journal");
const QString popup_key = QStringLiteral("popup");
const QString sound_key = QStringLiteral("sound");
const QString subject_key = QStringLiteral("subject");

} // namespace

void event_notification::read(const QJsonObject& object)
{
    if (object.contains(camera_key))
        camera.read(object.value(camera_key).toObject());
    read_field(object, enabled_key, enabled);
    read_field(object, journal_key, journal);
    read_field(object, popup_key, popup);
    read_field(object, sound_key, sound);
    read_field(object, subject_key, subject);
}

QJsonObject event_notification::write() const
{
    return {{camera_key, camera.write(true)}, {enabled_key, enabled}, {journal_key, journal},
            {popup_key, popup},               {sound_key, sound},     {subject_key, subject}};
}

} // namespace settings::structures
