// The base of the per-camera video-analytics modules that draw on a live player's
// pictures: the factory by module name, the routing of events to modules, the event
// queue matched to frames by time stamp, the drawing helpers and the side panel.
#pragma once

#include "core/mixins/logging/writer.h"

#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtGui/QColor>
#include <QtWidgets/QFrame>

#include <mutex>

namespace cv {
class Mat;
template <typename T> class Point_;
using Point = Point_<int>;
} // namespace cv

namespace utils {
class clock;
}

// Thread rules: the player builds detectors, hands them their settings and side
// panels, and feeds events (addEvent) on the GUI thread; processFrame runs on the
// player's video thread; updateFrame, createWidget and the modules' timers run on
// the GUI thread. The state both threads touch (the queue, the time of the last
// event and each module's current event, pending lists, counters and plate buffer)
// is guarded by the detector's own mutex, taken by addEvent, processFrame,
// updateFrame and the purge; widgets are built outside it. Lock order: the player's
// frame mutex, the player's detector mutex, then this one.
class VideoAnalyticsDetector : public QObject, public mixins::logging::writer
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
        int chain = 0; // what the previous detector returned for this frame, 0 for the first
        int videoWidth = 0;
        int videoHeight = 0;
        double zoom = 1.0;
        double pts = 0; // the frame's time stamp in units of the stream's time base
        int viewX = 0;  // top-left corner of the visible part, in frame pixels
        int viewY = 0;
    };

    // Events waiting for their frame, oldest first, at most this many, and at most
    // this many bytes of their compact JSON text in all.
    static constexpr int max_events = 1000;
    static constexpr qint64 max_queued_bytes = 32 * 1024 * 1024;
    // An event brings at most this many entries in each of its lists (faces, plates,
    // objects); the rest are dropped with a warning naming how many.
    static constexpr int max_event_entries = 1000;
    // Outside numbers become pixel coordinates only within this bound.
    static constexpr double max_coordinate = 1e6;
    // Caption: font size, the box it is measured in, its inner margin.
    static constexpr int caption_point_size = 10;
    static constexpr int caption_max_width = 300;
    static constexpr int caption_max_height = 1000;
    static constexpr int caption_margin = 4;
    static constexpr int caption_alpha = 127;
    // Side panels: the gap between them, and the spacing of their lists.
    static constexpr int panel_gap = 10;
    static constexpr int list_spacing = 10;

    VideoAnalyticsDetector();
    ~VideoAnalyticsDetector() override;

    // A new detector for the module's key (exact, case-sensitive), or null for a
    // key no module has. The caller owns it.
    static VideoAnalyticsDetector* create(const QString& name);
    // The key of a module, or its Russian title with display; empty when unknown.
    static QString moduleName(Module module, bool display);
    // The keys of the modules that may take the event, by its events key.
    static QStringList modulesForEvent(const QJsonObject& event);
    // The modules whose side panels come first, in this order.
    static QList<Module> widgetOrder();

    virtual void setSettings(const QJsonObject& value);
    // Creates the side panel below parent (nothing without a parent), after the
    // panels already there; modules size, lay out and show it.
    virtual void createWidget(QWidget* parent);
    virtual Module type() const = 0;
    // Queues the event (the oldest go past max_events or max_queued_bytes, with a
    // warning naming how many) and notes its time.
    virtual void addEvent(const QJsonObject& event);
    // Draws into the frame (8-bit R, G, B); returns the chain value for the next.
    virtual int processFrame(cv::Mat& frame, const FrameInfo& info);
    // Refreshes the side panel; GUI thread.
    virtual void updateFrame() {}
    // The clock of the time of the last event, the face entries' time and the
    // modules' timers (nullptr: the system clock). GUI thread, before frames run.
    virtual void setClock(utils::clock* clock);

    // The side panel, or null once it is gone.
    QFrame* widget() const { return frame.data(); }

    // The oldest event (sync false), or the last of the first run of due events,
    // dropping it and all before it (sync true); empty when none.
    QJsonObject takeEvent(double pts, bool sync);
    // The due events at the head of the queue, oldest first, taken from it.
    QList<QJsonObject> takeEventsUpTo(double pts);
    // A box, thickness 2, with the caption lines under it (none when empty).
    void drawBox(cv::Mat& frame, const cv::Point& topLeft, const cv::Point& bottomRight, const QColor& colour,
                 const QStringList& lines);
    // The configured zones, in yellow.
    void drawZones(cv::Mat& frame);

    // Events queued now, and the bytes they count (for tests and diagnostics).
    int queued() const;
    qint64 queuedBytes() const;

    // The pixel for an outside number: false (nothing to draw) unless value is
    // finite and within max_coordinate.
    static bool toPixel(double value, int* pixel);
    // Four numbers of a JSON array, or false when it is not exactly that.
    static bool fourNumbers(const QJsonValue& value, double out[4]);

protected:
    // The same as the public ones, with mutex already held by the caller.
    QJsonObject takeEventLocked(double pts, bool sync);
    QList<QJsonObject> takeEventsUpToLocked(double pts);
    // A caption: white text on black at caption_alpha, measured in the default font
    // at caption_point_size within caption_max_width × caption_max_height with word
    // wrap, caption_margin pixels around it.
    static QImage renderCaption(const QString& text);
    // Blends the caption with its top-left corner at (x, y) into the frame, byte by
    // byte; pixels outside the frame are not drawn.
    static void blendCaption(cv::Mat& frame, const QImage& caption, int x, int y);
    // An event's "PTS" as the unsigned 64-bit decimal of the debug records.
    static QString ptsText(const QJsonValue& pts);
    // Milliseconds since the last event, in the low 32 bits.
    quint32 msSinceLastEvent() const;
    // Keeps the newest entries of a side-panel list: n = panel height / pitch.
    static void trimList(QFrame* panel, int pitch);
    // How many entries trimList keeps: panel height / pitch (0 without a pitch).
    static int listCapacity(const QFrame* panel, int pitch);
    // The list layout a side panel gets: vertical, spacing 10, ending with a stretch.
    static void addListLayout(QFrame* panel);
    // The side panel of a module that lists its events: this wide, shown, with the
    // list layout; nothing without a parent.
    void createListWidget(QWidget* parent, int width);

    mutable std::mutex mutex;
    utils::clock* clock = nullptr;
    QJsonObject settings;
    struct QueuedEvent {
        QJsonObject event;
        qint64 bytes = 0; // its compact JSON text's length
    };
    QList<QueuedEvent> queue;
    qint64 queueBytes = 0;
    qint64 lastEventMs = 0;
    QPointer<QFrame> frame;
};
