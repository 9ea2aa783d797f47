#include "player/morvalent.h"

#include <QtCore/QJsonArray>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>

#include <opencv2/core.hpp>

QString Morvalent::classTitle(const QString& className)
{
    if (className == QLatin1String("person"))
        return QStringLiteral("Человек");
    if (className == QLatin1String("sofa"))
        return QStringLiteral("Диван");
    if (className == QLatin1String("chair"))
        return QStringLiteral("Стул");
    if (className == QLatin1String("car"))
        return QStringLiteral("Автомобиль");
    if (className == QLatin1String("motorbike"))
        return QStringLiteral("Мотоцикл");
    if (className == QLatin1String("bus"))
        return QStringLiteral("Автобус");
    if (className == QLatin1String("truck"))
        return QStringLiteral("Грузовик");
    return {};
}

void Morvalent::createWidget(QWidget* parent)
{
    VideoAnalyticsDetector::createWidget(parent);
    QFrame* panel = widget();
    if (!panel)
        return;
    panel->show();
    panel->setFixedSize(panel_width, panel_height);
    auto* layout = new QHBoxLayout(panel);
    layout->setSpacing(list_spacing);
    layout->setContentsMargins(panel_margin, panel_margin, panel_margin, panel_margin);
    for (QPointer<QLabel>& label : labels) {
        label = new QLabel(panel);
        layout->addWidget(label);
    }
    layout->addStretch();
}

int Morvalent::processFrame(cv::Mat& frame, const FrameInfo& info)
{
    std::lock_guard<std::mutex> lock(mutex);
    drawZones(frame);
    const QJsonObject taken = takeEventLocked(info.pts, true);
    if (!taken.isEmpty())
        current = taken;
    if (!current.contains(QStringLiteral("MorvalentEvents")))
        return 0;

    const QJsonArray entries = current.value(QStringLiteral("MorvalentEvents")).toArray();
    if (!entries.isEmpty())
        counted = counters();
    const bool zones = settings.contains(QStringLiteral("Zones"));
    const int w = frame.cols;
    const int h = frame.rows;
    for (const QJsonValue& value : entries) {
        const QJsonObject entry = value.toObject();
        if (!entry.contains(QStringLiteral("Rect")) || !entry.contains(QStringLiteral("ClassName")))
            continue;
        const QString className = entry.value(QStringLiteral("ClassName")).toString();
        // A person outside every configured zone is not counted.
        const bool outside = zones && entry.contains(QStringLiteral("ZoneIDs"))
                             && entry.value(QStringLiteral("ZoneIDs")).toArray().isEmpty();
        const bool person = className == QLatin1String("person") && !outside;
        if (person)
            ++counted.persons;
        else if (className == QLatin1String("car"))
            ++counted.cars;
        else if (className == QLatin1String("motorbike"))
            ++counted.motorbikes;
        else if (className == QLatin1String("bus"))
            ++counted.buses;
        else if (className == QLatin1String("truck"))
            ++counted.trucks;

        double r[4];
        if (!fourNumbers(entry.value(QStringLiteral("Rect")), r))
            continue;
        int left = 0, top = 0, right = 0, bottom = 0;
        if (!toPixel(r[0] * w, &left) || !toPixel(r[1] * h, &top) || !toPixel((r[2] + r[0]) * w, &right)
            || !toPixel((r[3] + r[1]) * h, &bottom))
            continue;
        drawBox(frame, cv::Point(left, top), cv::Point(right, bottom), person ? QColor(0, 255, 0) : QColor(255, 0, 0),
                {classTitle(className)});
    }

    if (msSinceLastEvent() > event_lifetime_ms) {
        current = QJsonObject();
        counted = counters();
    }
    return 0;
}

void Morvalent::updateFrame()
{
    if (!widget())
        return;
    counters now;
    {
        std::lock_guard<std::mutex> lock(mutex);
        now = counted;
    }
    const QString texts[5] = {
        QStringLiteral("Люди\n%1").arg(now.persons),         QStringLiteral("Автомобили\n%1").arg(now.cars),
        QStringLiteral("Мотоциклы\n%1").arg(now.motorbikes), QStringLiteral("Автобусы\n%1").arg(now.buses),
        QStringLiteral("Грузовики\n%1").arg(now.trucks)};
    for (int i = 0; i < 5; ++i) {
        if (labels[i])
            labels[i]->setText(texts[i]);
    }
}
