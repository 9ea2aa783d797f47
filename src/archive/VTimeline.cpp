#include "archive/VTimeline.h"

VTimeline::VTimeline(QWidget* parent)
    : QWidget(parent)
{
}

void VTimeline::add_sorted_records(common::camera::ident for_camera, QMap<unsigned long long, QJsonObject>* records,
                                   QDateTime, QDateTime)
{
    camera = for_camera;
    held = records;
}

void VTimeline::add_sorted_events(uint, QMap<unsigned long long, QJsonObject>* events, common::camera::ident)
{
    held_events = events;
}
