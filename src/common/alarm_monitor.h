// Configuration of one alarm monitor screen: which events it shows, with which
// priority, its grid and times, and its sound.
#pragma once

#include "common/camera/ident.h"
#include "serialization/serializable.h"

namespace common {

class alarm_monitor : public settings::serializable
{
public:
    // One rule: events of a subject from a camera, shown or not, with a priority.
    class event_filter : public settings::serializable
    {
    public:
        // "camera" only when present (its view options are not stored); the rest
        // keep their value when missing or mistyped.
        void read(const QJsonObject& object) override;
        QJsonObject write() const override;
        QString key() const override;
        // "camera" (server and id), "enabled", "priority", "subject".
        QStringList diff(const serializable& other, const QString& path) const override;

        bool operator==(const event_filter& other) const;
        bool operator!=(const event_filter& other) const { return !(*this == other); }

        common::camera::ident camera;
        bool enabled = false;
        int priority = 1;
        int subject = 0;
    };

    class sound_ : public settings::serializable
    {
    public:
        void read(const QJsonObject& object) override;
        QJsonObject write() const override;
        QString key() const override;
        // "enabled", "file".
        QStringList diff(const serializable& other, const QString& path) const override;

        bool operator==(const sound_& other) const;
        bool operator!=(const sound_& other) const { return !(*this == other); }

        bool enabled = true;
        QString file; // empty: the built-in alarm sound
    };

    using filter_list = QList<event_filter>;

    // Numbers and "name" keep their value when missing or mistyped; a present
    // "filter" empties the list and refills it from an array; "sound" is read when
    // it is an object.
    void read(const QJsonObject& object) override;
    QJsonObject write() const override;
    QString key() const override;
    // "display_time", "grid_side", "id", "name", "valid_time", then "sound/…";
    // the filters are not reported (operator== compares them).
    QStringList diff(const serializable& other, const QString& path) const override;

    bool operator==(const alarm_monitor& other) const;
    bool operator!=(const alarm_monitor& other) const { return !(*this == other); }

    // Whether an event is shown: true for no filters, else the enabled flag of the
    // first filter for that subject and camera, false when none matches.
    static bool filter_enabled(const filter_list& filters, int subject, const camera::ident& camera);
    // The priority of the first matching filter; 0 when none matches.
    static int filter_priority(const filter_list& filters, int subject, const camera::ident& camera);

    // The sound file, or the built-in alarm sound without one; nothing when the
    // sound is off. Returns at once.
    void play_sound() const;

    int display_time = 30; // seconds a camera stays on the screen
    filter_list filter;
    int grid_side = 2; // the grid is grid_side x grid_side
    int id = 0;
    QString name;
    sound_ sound;
    int valid_time = 60; // seconds an event stays current in the queue
};

} // namespace common
