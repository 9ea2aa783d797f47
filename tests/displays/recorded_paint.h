// A paint device that keeps the texts and pixmaps a widget paints on it, with
// their pens and places, so that tests read back what was drawn.
#pragma once

#include <QtCore/QList>
#include <QtCore/QRectF>
#include <QtGui/QColor>
#include <QtGui/QPaintDevice>
#include <QtGui/QPaintEngine>
#include <QtGui/QPen>
#include <QtGui/QTransform>

#include <climits>

namespace testsupport {

// A text as it was drawn: the start of its baseline, its width and pen.
struct drawn_text {
    QString text;
    QPointF at;
    qreal width = 0;
    QColor color;
};

// Keeps the texts and pixmaps painted on it; shapes are dropped.
class recording_engine : public QPaintEngine
{
public:
    recording_engine()
        : QPaintEngine(QPaintEngine::AllFeatures)
    {
    }

    QList<drawn_text> texts;
    QList<QRectF> pixmaps;

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return User; }
    void updateState(const QPaintEngineState& state) override
    {
        if (state.state() & DirtyPen)
            pen = state.pen();
        if (state.state() & DirtyTransform)
            transform = state.transform();
    }
    void drawPixmap(const QRectF& r, const QPixmap&, const QRectF&) override { pixmaps << transform.mapRect(r); }
    void drawTextItem(const QPointF& p, const QTextItem& item) override
    {
        texts << drawn_text{item.text(), transform.map(p), item.width(), pen.color()};
    }
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}

private:
    QPen pen;
    QTransform transform;
};

class recording_device : public QPaintDevice
{
public:
    explicit recording_device(const QSize& size)
        : extent(size)
    {
    }

    mutable recording_engine engine;

    QPaintEngine* paintEngine() const override { return &engine; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth:
            return extent.width();
        case PdmHeight:
            return extent.height();
        case PdmWidthMM:
            return extent.width() * 254 / 960;
        case PdmHeightMM:
            return extent.height() * 254 / 960;
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }

private:
    QSize extent;
};

} // namespace testsupport
