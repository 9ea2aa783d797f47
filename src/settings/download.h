// One stored entry of the download manager, with the archive stretch of a clip.
#pragma once

#include "common/camera/ident.h"
#include "serialization/serializable.h"

#include <QtCore/QDateTime>
#include <QtCore/QUrl>

namespace settings {

class download : public serializable
{
public:
    // Which camera and which stretch of its archive a clip holds.
    class metainfo : public serializable
    {
    public:
        // Each key replaces its field: a missing date is null, a missing or
        // non-integer duration 0, a missing camera the empty ident.
        void read(const QJsonObject& object) override;
        // All four keys, the camera with its view options.
        QJsonObject write() const override;

        int archive_duration = 0; // seconds
        QDateTime archive_date;
        common::camera::ident camera_id;
        QString camera_name;
    };

    // How a download ended, stored under "outcome", a key that versions before it
    // ignore: without it the byte counts alone tell a whole download from the rest.
    class outcome : public serializable
    {
    public:
        // Each key replaces its field; a key missing or not a text reads as "".
        void read(const QJsonObject& object) override;
        // "state", and "failure" and "detail" when they are not empty.
        QJsonObject write() const override;

        bool is_known() const { return !state.isEmpty(); }

        QString state; // "finished", "error" or "cancelled"; "" unknown
        QString failure; // the kind of failure of an "error"
        QString detail; // the system's text of the failure
    };

    // "metainfo" and "outcome" when present; byte counts keep their value when
    // missing; dates, "source" and "target" are replaced.
    void read(const QJsonObject& object) override;
    // "metainfo" only for a clip, whose "source" is then written as ""; "outcome"
    // only when it is known.
    QJsonObject write() const override;

    // An archive clip of a camera, as opposed to a plain file such as an installer.
    bool is_clip() const { return metainfo.camera_id.is_valid(); }

    quint64 bytes_downloaded = 0;
    quint64 bytes_total = 0;
    QDateTime added_ts;
    QDateTime start_ts;
    QDateTime finish_ts;
    QUrl source;
    QString target;
    download::metainfo metainfo;
    download::outcome outcome;
};

} // namespace settings
