// The object-detection module: boxes the objects a neural-network detector found,
// with their Russian class names, and counts persons and vehicles in a side panel.
#pragma once

#include "player/video_analytics_detector.h"

#include <QtCore/QPointer>

class QLabel;

class Morvalent : public VideoAnalyticsDetector
{
    Q_OBJECT

public:
    // Without a newer event for longer than this, the boxes go and the counters fall to 0.
    static constexpr quint32 event_lifetime_ms = 2000;
    static constexpr int panel_width = 400;
    static constexpr int panel_height = 60;
    static constexpr int panel_margin = 10;

    // What the panel shows: persons, cars, motorbikes, buses, trucks.
    struct counters {
        int persons = 0;
        int cars = 0;
        int motorbikes = 0;
        int buses = 0;
        int trucks = 0;
    };

    Module type() const override { return VideoAnalyticsDetector::Morvalent; }
    void createWidget(QWidget* parent) override;
    int processFrame(cv::Mat& frame, const FrameInfo& info) override;
    void updateFrame() override;

    // The Russian title of a class name; empty for an unknown class.
    static QString classTitle(const QString& className);

private:
    QJsonObject current;
    counters counted;
    QPointer<QLabel> labels[5];
};
