#include "player/video_analytics_detector.h"

VideoAnalyticsDetector* VideoAnalyticsDetector::create(const QString& /*name*/)
{
    return nullptr;
}

QString VideoAnalyticsDetector::moduleName(Module module, bool display)
{
    switch (module) {
    case PlateDetection: return display ? QStringLiteral("Распознавание номеров") : QStringLiteral("PlateDetection");
    case PlateDetectionSlow:
        return display ? QStringLiteral("Распознавание номеров") : QStringLiteral("PlateDetectionSlow");
    case FaceRecognition: return display ? QStringLiteral("Распознавание лиц") : QStringLiteral("FaceRecognition");
    case FaceRecognitionWithDemographics:
        return display ? QStringLiteral("Распознавание лиц и определение демографии")
                       : QStringLiteral("FaceRecognitionWithDemographics");
    case ASUDD: return QStringLiteral("ASUDD");
    case Morvalent: return display ? QStringLiteral("Нейросетевой сканер объектов") : QStringLiteral("Morvalent");
    }
    return {};
}

QStringList VideoAnalyticsDetector::modulesForEvent(const QJsonObject& event)
{
    if (event.contains(QStringLiteral("MorvalentEvents")))
        return {QStringLiteral("Morvalent")};
    if (event.contains(QStringLiteral("PlateDetectionEvents")))
        return {QStringLiteral("PlateDetection"), QStringLiteral("PlateDetectionSlow")};
    if (event.contains(QStringLiteral("FaceRecognitionEvents")))
        return {QStringLiteral("FaceRecognition"), QStringLiteral("FaceRecognitionWithDemographics")};
    if (event.contains(QStringLiteral("ASUDDEvents")))
        return {QStringLiteral("ASUDD")};
    return {};
}

QList<VideoAnalyticsDetector::Module> VideoAnalyticsDetector::widgetOrder()
{
    return {FaceRecognition, FaceRecognitionWithDemographics, PlateDetection, PlateDetectionSlow};
}

void VideoAnalyticsDetector::createWidget(QWidget* parent)
{
    auto* made = new QFrame(parent);
    made->setObjectName(QStringLiteral("va-frame"));
    frame = made;
}

void VideoAnalyticsDetector::addEvent(const QJsonObject& event)
{
    if (queue.size() >= max_events)
        queue.removeFirst();
    queue << event;
}

int VideoAnalyticsDetector::processFrame(cv::Mat& /*frame*/, const FrameInfo& /*info*/)
{
    return 0;
}
