#pragma once

#include <QList>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <QTextItem>
#include <QWidget>

// What a widget or a delegate draws as text, caught on its way to the screen: the
// texts painted by hand, which no widget holds and no label check can see.
namespace PaintedTexts {

struct Text
{
    QString text;
    // Where it was drawn, in the painter's device: its baseline start and its advance.
    QRectF rect;
};

class Recorder : public QPaintDevice
{
public:
    explicit Recorder(QSize size)
        : m_size(size)
        , m_engine(this)
    {
    }

    QPaintEngine* paintEngine() const override { return &m_engine; }
    const QList<Text>& texts() const { return m_texts; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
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
        default:
            return QPaintDevice::metric(metric);
        }
    }

private:
    class Engine : public QPaintEngine
    {
    public:
        explicit Engine(Recorder* device)
            : QPaintEngine(QPaintEngine::AllFeatures)
            , m_device(device)
        {
        }
        using QPaintEngine::drawPolygon;

        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState& state) override
        {
            if (state.state() & QPaintEngine::DirtyTransform) {
                m_transform = state.transform();
            }
        }
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override { }
        void drawPath(const QPainterPath&) override { }
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override { }
        void drawTextItem(const QPointF& p, const QTextItem& item) override
        {
            const QRectF box(p.x(), p.y() - item.ascent(), item.width(), item.ascent() + item.descent());
            m_device->m_texts.append({ item.text(), m_transform.mapRect(box) });
        }
        Type type() const override { return QPaintEngine::User; }

    private:
        Recorder* m_device;
        QTransform m_transform;
    };

    QSize m_size;
    mutable Engine m_engine;
    QList<Text> m_texts;
};

// The texts `widget` and its children draw, in `widget`'s coordinates.
inline QList<Text> of(QWidget& widget)
{
    Recorder recorder(widget.size());
    widget.render(&recorder, QPoint(), QRegion(), QWidget::DrawChildren);
    return recorder.texts();
}

} // namespace PaintedTexts
