/*
 * Paints a tinted strip that tells the user which year is on screen and which one is active, with
 * a button that only emits a signal. The strip changes no year itself: whoever receives
 * returnRequested does. The wording comes from static functions working on the two labels, and the
 * constructor taking years passes their labels to the one taking strings. The texts are set once
 * at construction, so another pair of years needs a new banner.
 */
#include "views/shell/HistoricalYearBanner.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include "models/programme/AcademicYear.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"

namespace {

QColor orange()
{
    return Colours::named(Colours::Named::Orange);
}

// The banner's button: semibold callout on an orange rounded rectangle that
// darkens while pressed, outlined in orange.
class BannerButton : public QAbstractButton
{
public:
    BannerButton(const QString& text, QWidget* parent)
        : QAbstractButton(parent)
    {
        setText(text);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(labelFont());
        // The extra 20 and 8 leave 10 pixels on each side and 4 above and below: a text 100 wide
        // and 16 high gives a button of 120 by 24.
        return { metrics.horizontalAdvance(text()) + 20, metrics.height() + 8 };
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset keeps the one-pixel outline wholly inside the widget; drawn on the
        // edge itself, half of it would be clipped.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(box, 6, 6);
        painter.fillPath(shape, Colours::withOpacity(orange(), isDown() ? 0.45 : 0.28));
        painter.setPen(QPen(Colours::withOpacity(orange(), 0.7), 1));
        painter.drawPath(shape);
        painter.setFont(labelFont());
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    // Shared by sizeHint and paintEvent: measuring with another font than the painted one would
    // cut the text or leave it loose.
    QFont labelFont() const
    {
        QFont f = font();
        f.setPointSizeF(f.pointSizeF() * 0.95);
        f.setWeight(QFont::DemiBold);
        return f;
    }
};

} // namespace

HistoricalYearBanner::HistoricalYearBanner(const QString& viewingLabel, const QString& activeLabel, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 8, 14, 8);
    row->setSpacing(10);

    auto* symbol = new QLabel(this);
    symbol->setPixmap(Icons::drawn(QStringLiteral("clock.arrow.circlepath"), orange()).pixmap(16, 16));
    row->addWidget(symbol);

    // Two weights in one text: built as HTML with every value escaped.
    auto* text = new QLabel(this);
    text->setTextFormat(Qt::RichText);
    // The three values go through a single arg call, so a label that itself holds "%2" is not
    // expanded again.
    text->setText(QStringLiteral("<b>%1 : %2</b>%3")
                      .arg(headingWord(viewingLabel, activeLabel).toHtmlEscaped(),
                          viewingLabel.toHtmlEscaped(),
                          detail(viewingLabel, activeLabel).toHtmlEscaped()));
    text->setWordWrap(true);
    row->addWidget(text, 1);
    row->addSpacing(8);

    m_return = new BannerButton(QStringLiteral("Revenir à ") + activeLabel, this);
    m_return->setObjectName(QStringLiteral("nav.historical-banner.return"));
    connect(m_return, &QAbstractButton::clicked, this, &HistoricalYearBanner::returnRequested);
    row->addWidget(m_return);
}

HistoricalYearBanner::HistoricalYearBanner(const AcademicYear& viewing, const AcademicYear& active, QWidget* parent)
    : HistoricalYearBanner(viewing.label, active.label, parent)
{
}

QString HistoricalYearBanner::headingWord(const QString& viewingLabel, const QString& activeLabel)
{
    // This is a comparison of text, which follows the order of time for labels such as "2023-2024"
    // and "2024-2025". Equal labels give "Autre année".
    return viewingLabel < activeLabel ? QStringLiteral("Vue historique") : QStringLiteral("Autre année");
}

QString HistoricalYearBanner::detail(const QString& viewingLabel, const QString& activeLabel)
{
    return QStringLiteral(" — l'année active est ") + activeLabel
        + QStringLiteral(". Tout ce qui est affiché concerne ") + viewingLabel + QStringLiteral(".");
}

QColor HistoricalYearBanner::tint()
{
    // Computed at the first call and kept for the rest of the run.
    static const QColor colour = Colours::withOpacity(orange(), 0.12);
    return colour;
}

void HistoricalYearBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), tint());
    // Drawn after the tint, over the last row of pixels, as the border with what lies below.
    painter.fillRect(QRect(0, height() - 1, width(), 1), palette().color(QPalette::Mid));
}
