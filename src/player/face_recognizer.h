// The face-recognition module: boxes the faces that are only tracked and lists the
// recognised ones, with picture, time, gender, age and person, in a side panel.
#pragma once

#include "player/video_analytics_detector.h"

#include <QtCore/QDateTime>

class FaceRecognizer : public VideoAnalyticsDetector
{
    Q_OBJECT

public:
    static constexpr int panel_width = 250;
    // The height of one entry of the list.
    static constexpr int entry_pitch = 110;
    static constexpr int picture_size = 90;
    // A face picture is loaded only up to these bounds.
    static constexpr int max_picture_bytes = 4 * 1024 * 1024;
    static constexpr int max_picture_side = 4096;

    Module type() const override { return FaceRecognition; }
    void createWidget(QWidget* parent) override;
    int processFrame(cv::Mat& frame, const FrameInfo& info) override;
    void updateFrame() override;

private:
    // A list entry for a recognised face, shown at now.
    void addEntry(QFrame* panel, const QJsonObject& entry, const QJsonValue& pts, const QDateTime& now);

    // The events taken for the latest frame, oldest first, until updateFrame lists them.
    QList<QJsonObject> faces;
};
