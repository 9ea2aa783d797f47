#include "archive/VPlayerTimeline.h"

VPlayerTimeline::VPlayerTimeline(QWidget* parent)
    : QWidget(parent)
{
}

void VPlayerTimeline::add_sorted_records(common::camera::ident for_camera, QMap<unsigned long long, QJsonObject>* records,
                                   QDateTime, QDateTime)
{
    camera = for_camera;
    held = records;
}
