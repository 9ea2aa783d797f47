#include "player/asudd.h"

#include <QtCore/QJsonArray>
#include <QtCore/QRandomGenerator>
#include <QtCore/QVariant>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>

#include <opencv2/core.hpp>

Asudd::Asudd()
    : plates(nullptr, &mutex)
    , palette{QColor(QStringLiteral("#ff0000")), QColor(QStringLiteral("#00ff00")), QColor(QStringLiteral("#eadc15"))}
{
}

void Asudd::setClock(utils::clock* c)
{
    VideoAnalyticsDetector::setClock(c);
    std::lock_guard<std::mutex> lock(mutex);
    plates.setClock(c);
}

QString Asudd::typeTitle(const QString& type)
{
    if (type == QLatin1String("car"))
        return QStringLiteral("Автомобиль");
    if (type == QLatin1String("truck"))
        return QStringLiteral("Грузовик");
    if (type == QLatin1String("bus"))
        return QStringLiteral("Автобус");
    if (type == QLatin1String("bike"))
        return QStringLiteral("Мотоцикл");
    return type;
}

QString Asudd::rateText() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return rateTextLocked();
}

QString Asudd::rateTextLocked() const
{
    QString text = settings.value(QStringLiteral("CountBy")).toString() == QLatin1String("Model")
                       ? QStringLiteral("TC (по модели)")
                       : QStringLiteral("TC (по номеру)");
    text += QStringLiteral("\n ");
    if (plates.count() >= 1)
        text += QStringLiteral(" %1 / мин").arg(plates.count());
    return text;
}

QStringList Asudd::trackIds() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return trackColours.keys();
}

void Asudd::createWidget(QWidget* parent)
{
    createListWidget(parent, panel_width);
}

int Asudd::processFrame(cv::Mat& frame, const FrameInfo& info)
{
    std::lock_guard<std::mutex> lock(mutex);
    const int w = frame.cols;
    const int h = frame.rows;
    drawZones(frame);

    // The rate near the top-left corner of the visible part, kept inside the frame.
    const QImage caption = renderCaption(rateTextLocked());
    blendCaption(frame, caption, std::min(info.viewX + rate_x, w - caption.width()),
                 std::min(info.viewY + rate_y, h - caption.height()));

    const QJsonObject taken = takeEventLocked(info.pts, true);
    if (!taken.isEmpty())
        current = taken;
    if (!current.contains(QStringLiteral("ASUDDEvents")))
        return 0;

    // The pixel box of four percent values x, y, width, height.
    const auto box = [w, h](const QJsonValue& value, cv::Point* topLeft, cv::Point* bottomRight) {
        double r[4];
        int left = 0, top = 0, right = 0, bottom = 0;
        if (!fourNumbers(value, r) || !toPixel(r[0] / 100.0 * w, &left) || !toPixel(r[1] / 100.0 * h, &top)
            || !toPixel((r[0] / 100.0 + r[2] / 100.0) * w, &right)
            || !toPixel((r[1] / 100.0 + r[3] / 100.0) * h, &bottom))
            return false;
        *topLeft = cv::Point(left, top);
        *bottomRight = cv::Point(right, bottom);
        return true;
    };

    for (const QJsonValue& value : current.value(QStringLiteral("ASUDDEvents")).toArray()) {
        const QJsonObject entry = value.toObject();
        const QString plate = entry.value(QStringLiteral("Plate")).toString();
        const QString type = entry.value(QStringLiteral("Type")).toString();
        if (plates.add(plate)) {
            pending.append({type, entry.value(QStringLiteral("Model")).toString(),
                            entry.value(QStringLiteral("ModelConf")).toInt(), entry.value(QStringLiteral("Color")).toString(),
                            entry.value(QStringLiteral("ColorConf")).toInt(), plate,
                            entry.value(QStringLiteral("Speed")).toInt()});
        }
        cv::Point topLeft, bottomRight;
        if (box(entry.value(QStringLiteral("Rect")), &topLeft, &bottomRight))
            drawBox(frame, topLeft, bottomRight, QColor(255, 0, 0), {typeTitle(type), plate});
    }

    for (const QJsonValue& value : current.value(QStringLiteral("Tracks")).toArray()) {
        const QJsonObject track = value.toObject();
        const QString id = track.value(QStringLiteral("ID")).toString();
        auto found = trackColours.find(id);
        if (found == trackColours.end()) {
            const quint64 index = (quint64(QRandomGenerator::global()->generate()) * quint64(palette.size())) >> 32;
            found = trackColours.insert(id, palette.at(int(index)));
        }
        cv::Point topLeft, bottomRight;
        if (box(track.value(QStringLiteral("LastRect")), &topLeft, &bottomRight))
            drawBox(frame, topLeft, bottomRight, found.value(), {});
    }
    while (trackColours.size() > max_track_colours)
        trackColours.erase(trackColours.begin());

    if (msSinceLastEvent() > event_lifetime_ms)
        current = QJsonObject();
    return 0;
}

void Asudd::updateFrame()
{
    QFrame* panel = widget();
    if (!panel)
        return;
    QWidget* parent = panel->parentWidget();
    panel->setFixedSize(panel->width(), parent->height());
    QList<vehicle> taken;
    QJsonValue pts;
    {
        std::lock_guard<std::mutex> lock(mutex);
        taken.swap(pending);
        pts = current.value(QStringLiteral("PTS"));
    }
    auto* list = qobject_cast<QBoxLayout*>(panel->layout());
    if (!list)
        return;
    for (const vehicle& v : qAsConst(taken)) {
        if (list->count() > 1) {
            QWidget* top = list->itemAt(0)->widget();
            if (top && top->property("plate").toString() == v.plate)
                continue;
        }
        panel->setFixedSize(panel->width(), parent->height() - added_height_cut);
        const QSize size(panel->width() - 2 * list->spacing(), entry_height);
        auto* item = new QWidget(panel);
        item->setObjectName(QStringLiteral("item-widget"));
        item->setProperty("plate", v.plate);
        list->insertWidget(0, item);
        item->setFixedSize(size);
        // A plate number is the analytics server's text: shown as written.
        auto* label = new QLabel(item);
        label->setTextFormat(Qt::PlainText);
        label->setText(typeTitle(v.type) + QLatin1Char('\n') + v.plate);
        label->setObjectName(QStringLiteral("number-label"));
        label->setStyleSheet(QStringLiteral(
            "QLabel#number-label {color: #ffffff; font-size: 18px; background-color: rgba(0, 0, 0, 0.0);}"));
        label->setFixedSize(size);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        debug(QStringLiteral("updateFrame"), QStringLiteral("display event pts: %1").arg(ptsText(pts)));
        trimList(panel, entry_pitch);
    }
}
