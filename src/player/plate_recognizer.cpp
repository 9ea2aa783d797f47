#include "player/plate_recognizer.h"

#include <QtCore/QJsonArray>
#include <QtCore/QVariant>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>

#include <opencv2/imgproc.hpp>

#include <algorithm>

void PlateRecognizer::createWidget(QWidget* parent)
{
    createListWidget(parent, panel_width);
}

int PlateRecognizer::processFrame(cv::Mat& frame, const FrameInfo& info)
{
    std::lock_guard<std::mutex> lock(mutex);
    drawZones(frame);
    const QJsonObject taken = takeEventLocked(info.pts, false);
    if (!taken.isEmpty())
        current = taken;
    if (!current.contains(QStringLiteral("PlateDetectionEvents")))
        return 0;
    const int w = frame.cols;
    const int h = frame.rows;
    for (const QJsonValue& value : current.value(QStringLiteral("PlateDetectionEvents")).toArray()) {
        const QJsonObject entry = value.toObject();
        double r[4];
        if (!entry.contains(QStringLiteral("Number")) || !fourNumbers(entry.value(QStringLiteral("Plate")), r))
            continue;
        int left = 0, top = 0, right = 0, bottom = 0;
        if (!toPixel(r[0] / 100.0 * w, &left) || !toPixel(r[1] / 100.0 * h, &top)
            || !toPixel((r[2] + r[0]) / 100.0 * w, &right) || !toPixel((r[3] + r[1]) / 100.0 * h, &bottom))
            continue;
        cv::rectangle(frame, cv::Point(left, top), cv::Point(right, bottom), cv::Scalar(0, 200, 0), plate_thickness,
                      cv::LINE_8);
    }
    return info.chain + 30;
}

void PlateRecognizer::updateFrame()
{
    QFrame* panel = widget();
    if (!panel)
        return;
    QWidget* parent = panel->parentWidget();
    panel->setFixedSize(panel->width(), parent->height());
    QJsonObject event;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!current.contains(QStringLiteral("PlateDetectionEvents")))
            return;
        // Listed once; its boxes are drawn until now.
        event.swap(current);
    }
    auto* list = qobject_cast<QBoxLayout*>(panel->layout());
    if (!list)
        return;
    // A number equal to the one above it is not listed again. Only the newest
    // numbers that the list keeps are built: the work follows the panel's size,
    // not the number of plates that came.
    QString above;
    if (list->count() > 1) {
        if (QWidget* top = list->itemAt(0)->widget())
            above = top->property("number").toString();
    }
    QStringList numbers;
    for (const QJsonValue& value : event.value(QStringLiteral("PlateDetectionEvents")).toArray()) {
        const QString number = value.toObject().value(QStringLiteral("Number")).toString();
        if (number.isEmpty() || number == above)
            continue;
        numbers << number;
        above = number;
    }
    if (numbers.isEmpty())
        return;
    panel->setFixedSize(panel->width(), parent->height() - added_height_cut);
    const int capacity = listCapacity(panel, entry_pitch);
    const QSize size(panel->width() - 2 * list->spacing(), entry_height);
    for (int i = std::max(0, numbers.size() - capacity); i < numbers.size(); ++i) {
        const QString& number = numbers.at(i);
        auto* item = new QWidget(panel);
        item->setObjectName(QStringLiteral("item-widget"));
        item->setProperty("number", number);
        item->setStyleSheet(
            QStringLiteral("QWidget#item-widget {border: 1px solid #666666; background-color: rgba(0, 0, 0, 0.0);}"));
        list->insertWidget(0, item);
        item->setFixedSize(size);
        // A plate number is the analytics server's text: shown as written.
        auto* label = new QLabel(item);
        label->setTextFormat(Qt::PlainText);
        label->setText(number);
        label->setObjectName(QStringLiteral("number-label"));
        label->setStyleSheet(QStringLiteral(
            "QLabel#number-label {color: #ffffff; font-size: 18px; background-color: rgba(0, 0, 0, 0.0);}"));
        label->setFixedSize(size);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        debug(QStringLiteral("updateFrame"),
              QStringLiteral("display event pts: %1").arg(ptsText(event.value(QStringLiteral("PTS")))));
    }
    trimList(panel, entry_pitch);
}
