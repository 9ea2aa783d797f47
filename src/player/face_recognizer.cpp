#include "player/face_recognizer.h"

#include "core/utils/clock.h"
#include "core/utils/outside_picture.h"
#include "core/utils/text_format.h"

#include <QtCore/QBuffer>
#include <QtCore/QJsonArray>
#include <QtGui/QImageReader>
#include <QtGui/QPixmap>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>

#include <opencv2/core.hpp>

#include <algorithm>

namespace {

constexpr int entry_spacing = 10;
constexpr int text_spacing = 5;
constexpr int text_height = 16;

// "TrackOnly" as a number other than 0: the face is tracked, not recognised.
bool tracked_only(const QJsonObject& entry)
{
    const QJsonValue value = entry.value(QStringLiteral("TrackOnly"));
    return value.isDouble() && value.toDouble() != 0;
}

// The face picture of an entry, or a null image when it is missing, too large or
// not a JPEG picture.
QImage face_picture(const QJsonObject& entry)
{
    const QString text = entry.value(QStringLiteral("FaceImage")).toString();
    // Base64 takes four characters for three bytes.
    if (text.isEmpty() || text.size() > FaceRecognizer::max_picture_bytes / 3 * 4 + 8)
        return {};
    QByteArray bytes = QByteArray::fromBase64(text.toUtf8());
    if (bytes.isEmpty() || bytes.size() > FaceRecognizer::max_picture_bytes)
        return {};
    // Its size and its work bounded before a pixel is decoded (a progressive JPEG of
    // thousands of scans would hold the panel's thread for seconds).
    utils::picture_header header;
    const qint64 side = FaceRecognizer::max_picture_side;
    if (utils::check_picture(bytes, side * side, &header) != utils::picture_fault::none || header.format != "jpeg"
        || header.size.width() > side || header.size.height() > side)
        return {};
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "JPG");
    return reader.read();
}

QLabel* text_label(QWidget* parent, const QString& name, const QString& text, const QSize& size)
{
    // The texts are the analytics server's (a person's name): shown as written.
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setObjectName(name);
    label->setStyleSheet(
        QStringLiteral("QLabel#%1 {color: #ffffff; font-size: 11px; background-color: rgba(0, 0, 0, 0.0);}").arg(name));
    label->setFixedSize(size);
    return label;
}

} // namespace

void FaceRecognizer::createWidget(QWidget* parent)
{
    createListWidget(parent, panel_width);
}

int FaceRecognizer::processFrame(cv::Mat& frame, const FrameInfo& info)
{
    std::lock_guard<std::mutex> lock(mutex);
    drawZones(frame);
    faces = takeEventsUpToLocked(info.pts);
    if (faces.isEmpty())
        return 0;
    const QJsonObject& last = faces.last();
    if (!last.contains(QStringLiteral("FaceRecognitionEvents")))
        return 0;
    const int w = frame.cols;
    const int h = frame.rows;
    for (const QJsonValue& value : last.value(QStringLiteral("FaceRecognitionEvents")).toArray()) {
        const QJsonObject entry = value.toObject();
        double r[4];
        if (!tracked_only(entry) || !fourNumbers(entry.value(QStringLiteral("Face")), r))
            continue;
        int left = 0, top = 0, right = 0, bottom = 0;
        if (!toPixel(r[0] / 100.0 * w, &left) || !toPixel(r[1] / 100.0 * h, &top)
            || !toPixel((r[2] + r[0]) / 100.0 * w, &right) || !toPixel((r[3] + r[1]) / 100.0 * h, &bottom))
            continue;
        drawBox(frame, cv::Point(left, top), cv::Point(right, bottom), QColor(0, 200, 0), {});
    }
    return info.chain + 30;
}

void FaceRecognizer::updateFrame()
{
    QFrame* panel = widget();
    if (!panel)
        return;
    if (QWidget* parent = panel->parentWidget())
        panel->setFixedSize(panel->width(), parent->height());
    QList<QJsonObject> taken;
    QDateTime now;
    {
        std::lock_guard<std::mutex> lock(mutex);
        taken.swap(faces);
        now = clock->now();
    }
    // Only the newest entries that the list keeps are built: the work follows the
    // panel's size, not the number of entries that came.
    struct shown {
        QJsonObject entry;
        QJsonValue pts;
    };
    QList<shown> entries;
    for (const QJsonObject& event : qAsConst(taken)) {
        if (!event.contains(QStringLiteral("FaceRecognitionEvents")))
            continue;
        const QJsonValue pts = event.value(QStringLiteral("PTS"));
        for (const QJsonValue& value : event.value(QStringLiteral("FaceRecognitionEvents")).toArray()) {
            const QJsonObject entry = value.toObject();
            if (entry.contains(QStringLiteral("TrackOnly")) && !tracked_only(entry))
                entries.append({entry, pts});
        }
    }
    if (entries.isEmpty())
        return;
    const int capacity = listCapacity(panel, entry_pitch);
    for (int i = std::max(0, entries.size() - capacity); i < entries.size(); ++i)
        addEntry(panel, entries.at(i).entry, entries.at(i).pts, now);
    trimList(panel, entry_pitch);
}

void FaceRecognizer::addEntry(QFrame* panel, const QJsonObject& entry, const QJsonValue& pts, const QDateTime& now)
{
    auto* list = qobject_cast<QBoxLayout*>(panel->layout());
    if (!list)
        return;
    const bool persons = entry.contains(QStringLiteral("Persons"));
    const int width = panel->width() - 2 * list->spacing();

    auto* item = new QWidget(panel);
    item->setObjectName(QStringLiteral("face-item"));
    item->setStyleSheet(QStringLiteral("QWidget#face-item {border: 0px solid %1; background-color: rgba(0, 0, 0, 0.0);}")
                            .arg(persons ? QStringLiteral("#00ff00") : QStringLiteral("#ff0000")));
    item->setFixedSize(width, entry_pitch);
    list->insertWidget(0, item);
    auto* row = new QHBoxLayout(item);
    row->setSpacing(entry_spacing);

    auto* image = new QLabel(item);
    image->setObjectName(QStringLiteral("image-label"));
    image->setStyleSheet(QStringLiteral("QLabel#image-label {border: 1px solid #666666;}"));
    image->setFixedSize(picture_size, picture_size);
    image->setScaledContents(true);
    if (entry.contains(QStringLiteral("FaceImage"))) {
        const QImage picture = face_picture(entry);
        if (!picture.isNull())
            image->setPixmap(QPixmap::fromImage(picture));
    }
    row->addWidget(image);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(text_spacing);
    row->addLayout(texts);
    const QSize size(width - 2 * entry_spacing - picture_size, text_height);
    texts->addWidget(text_label(item, QStringLiteral("time-label"),
                                now.toString(QStringLiteral("HH:mm:ss dd.MM.yyyy")), size));
    if (entry.contains(QStringLiteral("Gender"))) {
        const bool male = entry.value(QStringLiteral("Gender")).toString() == QLatin1String("M");
        texts->addWidget(text_label(item, QStringLiteral("gender-label"),
                                    QStringLiteral("Пол: %1").arg(male ? QStringLiteral("мужской")
                                                                       : QStringLiteral("женский")),
                                    size));
    }
    if (entry.contains(QStringLiteral("Age"))) {
        texts->addWidget(text_label(item, QStringLiteral("age-label"),
                                    QStringLiteral("Возраст: %1").arg(entry.value(QStringLiteral("Age")).toInt()),
                                    size));
    }
    if (persons) {
        for (const QJsonValue& person : entry.value(QStringLiteral("Persons")).toArray()) {
            const QJsonObject known = person.toObject();
            if (known.contains(QStringLiteral("Name"))) {
                texts->addWidget(text_label(item, QStringLiteral("person-label"),
                                            utils::shown_name(known.value(QStringLiteral("Name")).toString()), size));
                break;
            }
        }
    } else {
        texts->addWidget(text_label(item, QStringLiteral("person-label"), QStringLiteral("Неизвестный"), size));
    }
    texts->addStretch();
    debug(QStringLiteral("updateFrame"), QStringLiteral("display event pts: %1").arg(ptsText(pts)));
}
