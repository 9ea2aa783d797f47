// The base of the per-camera video-analytics modules that draw on a live player's
// pictures. No module is built yet: `create` knows none.
#pragma once

#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtWidgets/QFrame>

namespace cv {
class Mat;
}

class VideoAnalyticsDetector : public QObject
{
    Q_OBJECT

public:
    enum Module {
        PlateDetection = 0,
        PlateDetectionSlow = 1,
        FaceRecognition = 2,
        FaceRecognitionWithDemographics = 3,
        ASUDD = 4,
        Morvalent = 5,
    };

    // The per-frame values a player hands to each detector.
    struct FrameInfo {
        int chain = 0;
        int videoWidth = 0;
        int videoHeight = 0;
        double zoom = 1.0;
        double pts = 0;
        int viewX = 0;
        int viewY = 0;
    };

    // A new detector for the module's key, or null for a key no module has.
    static VideoAnalyticsDetector* create(const QString& name);
    // The key of a module, or its Russian title with display.
    static QString moduleName(Module module, bool display);
    // The keys of the modules that may take the event, by its events key.
    static QStringList modulesForEvent(const QJsonObject& event);
    static QList<Module> widgetOrder();

    virtual void setSettings(const QJsonObject& value) { settings = value; }
    virtual void createWidget(QWidget* parent);
    virtual Module type() const = 0;
    virtual void addEvent(const QJsonObject& event);
    virtual int processFrame(cv::Mat& frame, const FrameInfo& info);
    virtual void updateFrame() {}

    QFrame* widget() const { return frame.data(); }

protected:
    // Events waiting for their frame, oldest first, at most max_events.
    static constexpr int max_events = 1000;
    QJsonObject settings;
    QList<QJsonObject> queue;
    QPointer<QFrame> frame;
};
