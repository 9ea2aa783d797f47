// One query of the events journal: dates, cameras by server, subjects, paging.
#pragma once

#include "common/camera/ident.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QMetaType>
#include <QtCore/QString>

namespace db::events {

struct event_filter {
    QDateTime from; // lower date
    QDateTime to;   // upper date
    // The cameras asked for, by server ident.
    QMap<QString, QList<common::camera::ident>> cameras;
    QList<int> subjects; // empty: all
    quint64 upper_id = 0;
    quint64 lower_id = 0;
    int count = 0;

    void add_camera(const common::camera::ident& camera) { cameras[camera.server].append(camera); }
    QList<common::camera::ident> cameras_of(const QString& server) const { return cameras.value(server); }
};

} // namespace db::events

Q_DECLARE_METATYPE(db::events::event_filter)
