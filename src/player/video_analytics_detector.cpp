#include "player/video_analytics_detector.h"

#include "core/logs/record.h"
#include "core/utils/clock.h"
#include "player/asudd.h"
#include "player/face_recognizer.h"
#include "player/face_recognizer_with_demographics.h"
#include "player/morvalent.h"
#include "player/plate_recognizer.h"
#include "player/plate_recognizer_slow.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtGui/QFontMetrics>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLayoutItem>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

const QColor zone_colour(255, 255, 0);
constexpr int line_thickness = 2;

// Whether the event is due for a frame at pts: pts ≥ "PTS" / 1000.
bool is_due(const QJsonObject& event, double pts)
{
    return pts >= event.value(QStringLiteral("PTS")).toDouble(0) / 1000.0;
}

cv::Scalar to_scalar(const QColor& c)
{
    // The frame holds R, G, B in that byte order.
    return cv::Scalar(c.red(), c.green(), c.blue());
}

// The pixel of a point [x, y] given in percent of the frame.
bool percent_point(const QJsonValue& value, int width, int height, cv::Point* point)
{
    const QJsonArray pair = value.toArray();
    if (!value.isArray() || pair.size() != 2 || !pair.at(0).isDouble() || !pair.at(1).isDouble())
        return false;
    int x = 0;
    int y = 0;
    if (!VideoAnalyticsDetector::toPixel(pair.at(0).toDouble() / 100.0 * width, &x)
        || !VideoAnalyticsDetector::toPixel(pair.at(1).toDouble() / 100.0 * height, &y))
        return false;
    *point = cv::Point(x, y);
    return true;
}

// The points of an array of [x, y] pairs; false when any is not such a pair.
bool percent_polygon(const QJsonValue& value, int width, int height, std::vector<cv::Point>* points)
{
    if (!value.isArray())
        return false;
    const QJsonArray array = value.toArray();
    if (array.isEmpty())
        return false;
    points->clear();
    for (const QJsonValue& v : array) {
        cv::Point p;
        if (!percent_point(v, width, height, &p))
            return false;
        points->push_back(p);
    }
    return true;
}

void draw_polygon(cv::Mat& frame, const std::vector<cv::Point>& points)
{
    const cv::Point* data = points.data();
    const int count = int(points.size());
    cv::polylines(frame, &data, &count, 1, true, to_scalar(zone_colour), line_thickness, cv::LINE_8);
}

} // namespace

VideoAnalyticsDetector::VideoAnalyticsDetector()
    : mixins::logging::writer(logs::category::analytics, QString())
    , clock(utils::clock::system())
{
}

VideoAnalyticsDetector::~VideoAnalyticsDetector() = default;

VideoAnalyticsDetector* VideoAnalyticsDetector::create(const QString& name)
{
    if (name == QLatin1String("PlateDetection"))
        return new PlateRecognizer;
    if (name == QLatin1String("PlateDetectionSlow"))
        return new PlateRecognizerSlow;
    if (name == QLatin1String("FaceRecognition"))
        return new FaceRecognizer;
    if (name == QLatin1String("FaceRecognitionWithDemographics"))
        return new FaceRecognizerWithDemographics;
    if (name == QLatin1String("Morvalent"))
        return new ::Morvalent;
    if (name == QLatin1String("ASUDD"))
        return new Asudd;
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

void VideoAnalyticsDetector::setClock(utils::clock* c)
{
    std::lock_guard<std::mutex> lock(mutex);
    clock = utils::clock::or_system(c);
}

void VideoAnalyticsDetector::setSettings(const QJsonObject& value)
{
    std::lock_guard<std::mutex> lock(mutex);
    settings = value;
}

void VideoAnalyticsDetector::createWidget(QWidget* parent)
{
    // Without a parent a panel would be a window of its own.
    if (!parent)
        return;
    int x = 0;
    for (QFrame* other : parent->findChildren<QFrame*>(QStringLiteral("va-frame")))
        x += other->width() + panel_gap;
    auto* made = new QFrame(parent);
    made->setObjectName(QStringLiteral("va-frame"));
    made->setStyleSheet(
        QStringLiteral("QFrame#va-frame {border-radius: 5px; background-color: rgba(0, 0, 0, 0.5);}"));
    made->setGeometry(x, 0, 0, 0);
    made->hide();
    frame = made;
}

void VideoAnalyticsDetector::addEvent(const QJsonObject& original)
{
    // Every list of the event keeps its first max_event_entries entries: drawing and
    // listing them stays bounded, whatever the server sends.
    QJsonObject event = original;
    qint64 entries = 0;
    qint64 droppedEntries = 0;
    for (auto it = event.begin(); it != event.end(); ++it) {
        if (!it.value().isArray())
            continue;
        const QJsonArray all = it.value().toArray();
        if (all.size() <= max_event_entries)
            continue;
        QJsonArray kept;
        for (int i = 0; i < max_event_entries; ++i)
            kept.append(all.at(i));
        entries += all.size();
        droppedEntries += all.size() - max_event_entries;
        it.value() = kept;
    }
    if (droppedEntries > 0)
        warning(QStringLiteral("addEvent"), QStringLiteral("Event with %1 entries: %2 past the first %3 dropped")
                                                .arg(entries)
                                                .arg(droppedEntries)
                                                .arg(max_event_entries));
    const qint64 bytes = QJsonDocument(event).toJson(QJsonDocument::Compact).size();
    int overBytes = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        queue.append({event, bytes});
        queueBytes += bytes;
        // The newest event stays, whatever its size (a response is bounded already).
        while (queue.size() > 1 && (queue.size() > max_events || queueBytes > max_queued_bytes)) {
            if (queueBytes > max_queued_bytes)
                ++overBytes;
            queueBytes -= queue.takeFirst().bytes;
        }
        lastEventMs = clock->now_ms();
    }
    if (overBytes > 0)
        warning(QStringLiteral("addEvent"), QStringLiteral("Event queue over %1 bytes: %2 oldest events dropped")
                                                .arg(max_queued_bytes)
                                                .arg(overBytes));
}

int VideoAnalyticsDetector::processFrame(cv::Mat& /*frame*/, const FrameInfo& /*info*/)
{
    return 0;
}

int VideoAnalyticsDetector::queued() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return queue.size();
}

qint64 VideoAnalyticsDetector::queuedBytes() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return queueBytes;
}

QJsonObject VideoAnalyticsDetector::takeEvent(double pts, bool sync)
{
    std::lock_guard<std::mutex> lock(mutex);
    return takeEventLocked(pts, sync);
}

QList<QJsonObject> VideoAnalyticsDetector::takeEventsUpTo(double pts)
{
    std::lock_guard<std::mutex> lock(mutex);
    return takeEventsUpToLocked(pts);
}

QJsonObject VideoAnalyticsDetector::takeEventLocked(double pts, bool sync)
{
    if (!sync) {
        if (queue.isEmpty())
            return {};
        const QueuedEvent first = queue.takeFirst();
        queueBytes -= first.bytes;
        return first.event;
    }
    const int n = queue.size();
    int first = 0;
    while (first < n && !is_due(queue.at(first).event, pts))
        ++first;
    if (first == n)
        return {};
    int last = first;
    while (last + 1 < n && is_due(queue.at(last + 1).event, pts))
        ++last;
    const QJsonObject taken = queue.at(last).event;
    for (int i = 0; i <= last; ++i)
        queueBytes -= queue.at(i).bytes;
    queue.erase(queue.begin(), queue.begin() + last + 1);
    return taken;
}

QList<QJsonObject> VideoAnalyticsDetector::takeEventsUpToLocked(double pts)
{
    QList<QJsonObject> taken;
    while (!queue.isEmpty() && is_due(queue.first().event, pts)) {
        const QueuedEvent first = queue.takeFirst();
        queueBytes -= first.bytes;
        taken.append(first.event);
    }
    return taken;
}

quint32 VideoAnalyticsDetector::msSinceLastEvent() const
{
    return quint32(clock->now_ms()) - quint32(lastEventMs);
}

QString VideoAnalyticsDetector::ptsText(const QJsonValue& pts)
{
    const double value = pts.toDouble(0);
    // Converted through a signed 64-bit number, so a negative value wraps; one
    // beyond that range reads as 0.
    if (!std::isfinite(value) || value >= 9.2e18 || value <= -9.2e18)
        return QStringLiteral("0");
    return QString::number(quint64(qint64(value)));
}

bool VideoAnalyticsDetector::toPixel(double value, int* pixel)
{
    if (!std::isfinite(value) || value > max_coordinate || value < -max_coordinate)
        return false;
    *pixel = int(value);
    return true;
}

bool VideoAnalyticsDetector::fourNumbers(const QJsonValue& value, double out[4])
{
    if (!value.isArray())
        return false;
    const QJsonArray array = value.toArray();
    if (array.size() != 4)
        return false;
    for (int i = 0; i < 4; ++i) {
        if (!array.at(i).isDouble())
            return false;
        out[i] = array.at(i).toDouble();
    }
    return true;
}

QImage VideoAnalyticsDetector::renderCaption(const QString& text)
{
    QFont font = QGuiApplication::font();
    font.setPointSize(caption_point_size);
    const int flags = Qt::AlignLeft | Qt::TextWordWrap;
    const QRect measured =
        QFontMetrics(font).boundingRect(QRect(0, 0, caption_max_width, caption_max_height), flags, text);
    QImage caption(measured.width() + 2 * caption_margin, measured.height() + 2 * caption_margin,
                   QImage::Format_ARGB32);
    caption.fill(Qt::transparent);
    caption.fill(QColor(0, 0, 0, caption_alpha));
    QPainter painter(&caption);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(caption_margin, caption_margin, measured.width(), measured.height()), flags, text);
    painter.end();
    return caption;
}

void VideoAnalyticsDetector::blendCaption(cv::Mat& frame, const QImage& caption, int x, int y)
{
    if (frame.type() != CV_8UC3)
        return;
    for (int cy = 0; cy < caption.height(); ++cy) {
        const int fy = y + cy;
        if (fy < 0 || fy >= frame.rows)
            continue;
        const uchar* source = caption.constScanLine(cy);
        uchar* target = frame.ptr<uchar>(fy);
        for (int cx = 0; cx < caption.width(); ++cx) {
            const int fx = x + cx;
            if (fx < 0 || fx >= frame.cols)
                continue;
            const uchar* pixel = source + cx * 4;
            const int alpha = qAlpha(reinterpret_cast<const QRgb*>(source)[cx]);
            if (alpha == 0)
                continue;
            const double a = alpha / 255.0;
            uchar* out = target + fx * 3;
            for (int k = 0; k < 3; ++k)
                out[k] = uchar(int(out[k] * (1.0 - a) + pixel[k] * a));
        }
    }
}

void VideoAnalyticsDetector::drawBox(cv::Mat& frame, const cv::Point& topLeft, const cv::Point& bottomRight,
                                     const QColor& colour, const QStringList& lines)
{
    cv::rectangle(frame, topLeft, bottomRight, to_scalar(colour), line_thickness, cv::LINE_8);
    if (lines.isEmpty())
        return;
    const QImage caption = renderCaption(lines.join(QLatin1Char('\n')));
    const int x = std::max(0, topLeft.x);
    int y = bottomRight.y + 2;
    if (y + caption.height() > frame.rows)
        y = frame.rows - caption.height();
    blendCaption(frame, caption, x, y);
}

void VideoAnalyticsDetector::drawZones(cv::Mat& frame)
{
    const int w = frame.cols;
    const int h = frame.rows;
    std::vector<cv::Point> points;
    if (settings.contains(QStringLiteral("Zones"))) {
        for (const QJsonValue& zone : settings.value(QStringLiteral("Zones")).toArray()) {
            const QJsonObject object = zone.toObject();
            if (object.contains(QStringLiteral("Coordinates"))
                && percent_polygon(object.value(QStringLiteral("Coordinates")), w, h, &points))
                draw_polygon(frame, points);
        }
        return;
    }
    if (settings.contains(QStringLiteral("Zone"))) {
        if (percent_polygon(settings.value(QStringLiteral("Zone")), w, h, &points))
            draw_polygon(frame, points);
        return;
    }
    const QString keys[4] = {QStringLiteral("ROI.x"), QStringLiteral("ROI.y"), QStringLiteral("ROI.width"),
                             QStringLiteral("ROI.height")};
    if (settings.contains(keys[0]) && settings.contains(keys[1]) && settings.contains(keys[2])
        && settings.contains(keys[3])) {
        double v[4];
        for (int i = 0; i < 4; ++i) {
            if (!settings.value(keys[i]).isDouble())
                return;
            v[i] = settings.value(keys[i]).toDouble();
        }
        const double x = v[0] / 100.0 * w;
        const double y = v[1] / 100.0 * h;
        int left = 0, top = 0, right = 0, bottom = 0;
        if (toPixel(x, &left) && toPixel(y, &top) && toPixel(v[2] / 100.0 * w + x, &right)
            && toPixel(v[3] / 100.0 * h + y, &bottom))
            drawBox(frame, cv::Point(left, top), cv::Point(right, bottom), zone_colour, {});
        return;
    }
    const QJsonObject plateModule = settings.value(QStringLiteral("PlateModule")).toObject();
    if (plateModule.contains(QStringLiteral("Zone"))
        && percent_polygon(plateModule.value(QStringLiteral("Zone")), w, h, &points))
        draw_polygon(frame, points);
}

void VideoAnalyticsDetector::createListWidget(QWidget* parent, int width)
{
    VideoAnalyticsDetector::createWidget(parent);
    QFrame* panel = widget();
    if (!panel)
        return;
    panel->setFixedWidth(width);
    panel->show();
    addListLayout(panel);
}

void VideoAnalyticsDetector::addListLayout(QFrame* panel)
{
    auto* layout = new QVBoxLayout(panel);
    layout->setSpacing(list_spacing);
    layout->addStretch();
}

int VideoAnalyticsDetector::listCapacity(const QFrame* panel, int pitch)
{
    return panel && pitch > 0 ? std::max(0, panel->height() / pitch) : 0;
}

void VideoAnalyticsDetector::trimList(QFrame* panel, int pitch)
{
    QLayout* layout = panel->layout();
    if (!layout || pitch <= 0)
        return;
    const int n = panel->height() / pitch;
    const int c = layout->count();
    if (n >= c - 1)
        return;
    // The newest entries are on top; the stretch stays last.
    for (int i = 0; i < c - n - 1; ++i) {
        QLayoutItem* item = layout->takeAt(layout->count() - 2);
        if (!item)
            break;
        delete item->widget();
        delete item;
    }
}
