// The timeline of a single grid player. So far only how it asks for a camera's archive
// records and receives the map of them (db::records::connect_widget).
#pragma once

#include "common/camera/ident.h"

#include <QtCore/QDateTime>
#include <QtCore/QJsonObject>
#include <QtCore/QMap>
#include <QtWidgets/QWidget>

class VPlayerTimeline : public QWidget
{
    Q_OBJECT

public:
    explicit VPlayerTimeline(QWidget* parent = nullptr);

    // The record map last received and its camera and range; null before.
    QMap<unsigned long long, QJsonObject>* records() const { return held; }
    common::camera::ident records_camera() const { return camera; }

signals:
    // Asks for the camera's records in the range, in the server's time.
    void need_records(common::camera::ident camera, QDateTime from, QDateTime to);

public slots:
    // Keeps the camera's record map (owned by the record cache, filled later).
    void add_sorted_records(common::camera::ident camera, QMap<unsigned long long,QJsonObject>* records, QDateTime from,
                            QDateTime to);

private:
    QMap<unsigned long long, QJsonObject>* held = nullptr;
    common::camera::ident camera;
};
