// The licence-plate module: boxes the plates read in the picture and lists their
// numbers, newest on top, in a side panel. It takes one queued event per frame,
// whatever its time stamp.
#pragma once

#include "player/video_analytics_detector.h"

class PlateRecognizer : public VideoAnalyticsDetector
{
    Q_OBJECT

public:
    static constexpr int panel_width = 150;
    static constexpr int entry_pitch = 50;
    static constexpr int entry_height = 36;
    // The panel's height below its parent's after numbers were added.
    static constexpr int added_height_cut = 48;
    static constexpr int plate_thickness = 3;

    Module type() const override { return PlateDetection; }
    void createWidget(QWidget* parent) override;
    int processFrame(cv::Mat& frame, const FrameInfo& info) override;
    void updateFrame() override;

private:
    // The event drawn from its frame until the next updateFrame lists it.
    QJsonObject current;
};
