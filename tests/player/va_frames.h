// Frames and events for the analytics detectors' tests: blank RGB frames, pixel
// colours, frame comparison and event objects written as JSON text.
#pragma once

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtGui/QColor>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace vatest {

// A frame of one grey level (or colour), 8-bit R, G, B.
inline cv::Mat blank(int width, int height, int r = 128, int g = 128, int b = 128)
{
    return cv::Mat(height, width, CV_8UC3, cv::Scalar(r, g, b));
}

inline QColor at(const cv::Mat& frame, int x, int y)
{
    const cv::Vec3b p = frame.at<cv::Vec3b>(y, x);
    return QColor(p[0], p[1], p[2]);
}

inline bool same(const cv::Mat& a, const cv::Mat& b)
{
    return a.size == b.size && cv::norm(a, b, cv::NORM_INF) == 0;
}

// Pixels that differ between the frames.
inline int differing(const cv::Mat& a, const cv::Mat& b)
{
    cv::Mat diff;
    cv::absdiff(a, b, diff);
    cv::Mat grey;
    cv::extractChannel(diff, grey, 0);
    int n = cv::countNonZero(grey);
    cv::extractChannel(diff, grey, 1);
    n += cv::countNonZero(grey);
    cv::extractChannel(diff, grey, 2);
    return n + cv::countNonZero(grey);
}

inline QJsonObject json(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

} // namespace vatest
