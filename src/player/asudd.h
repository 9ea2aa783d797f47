// The traffic-counting module: boxes vehicles with their type and plate, outlines
// tracks each in a colour of its own, shows how many distinct plates passed in the
// last minute, and lists the newest distinct vehicles in a side panel.
#pragma once

#include "player/plate_buffer.h"
#include "player/video_analytics_detector.h"

#include <QtCore/QMap>
#include <QtCore/QVector>

class Asudd : public VideoAnalyticsDetector
{
    Q_OBJECT

public:
    // Without a newer event for longer than this, the vehicle and track boxes go.
    static constexpr quint32 event_lifetime_ms = 2000;
    static constexpr int max_track_colours = 50;
    static constexpr int panel_width = 150;
    static constexpr int entry_pitch = 50;
    static constexpr int entry_height = 36;
    static constexpr int added_height_cut = 48;
    // The rate caption's place from the top-left corner of the visible part.
    static constexpr int rate_x = 160;
    static constexpr int rate_y = 10;

    // A vehicle waiting to be listed, as its event entry gave it.
    struct vehicle {
        QString type;
        QString model;
        int modelConf = 0;
        QString color;
        int colorConf = 0;
        QString plate;
        int speed = 0;
    };

    Asudd();

    Module type() const override { return ASUDD; }
    void setClock(utils::clock* clock) override;
    void createWidget(QWidget* parent) override;
    int processFrame(cv::Mat& frame, const FrameInfo& info) override;
    void updateFrame() override;

    // The Russian title of a vehicle type; other types as they come.
    static QString typeTitle(const QString& type);
    // The rate caption as it is drawn now.
    QString rateText() const;
    // The tracks that have a colour, in identifier order.
    QStringList trackIds() const;

private:
    QString rateTextLocked() const;

    QJsonObject current;
    PlateBuffer plates;
    QList<vehicle> pending;
    QMap<QString, QColor> trackColours;
    const QVector<QColor> palette;
};
