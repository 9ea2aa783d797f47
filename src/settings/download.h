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

    // "metainfo" when present; byte counts keep their value when missing; dates,
    // "source" and "target" are replaced.
    void read(const QJsonObject& object) override;
    // "metainfo" only for a clip, whose "source" is then written as "".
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
};

} // namespace settings
