/*
 * Builds the small labels, boxes and lines of the course page. Each function returns a new widget,
 * mostly without a parent, which the caller must place in a layout or give an owner.
 */
#include "views/courses/CourseDetailParts.h"

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/LocalOnlyBadge.h"

namespace CourseDetailParts {

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Without this, Qt guesses the format, and a name containing tags would be drawn as rich text.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QString colourStyle(const QColor& colour)
{
    // The form #AARRGGBB keeps the transparency, which the plain colour name would drop.
    return QStringLiteral("color: %1;").arg(colour.name(QColor::HexArgb));
}

QLabel* pill(const QString& text, const QColor& foreground, const QColor& background, int pointSize)
{
    auto* label = plainLabel(text);
    // A size of 0 or less writes no font-size, so the label keeps its inherited size. A positive
    // one is written in px.
    label->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 8px; padding: 3px 8px;%3")
                             .arg(foreground.name(QColor::HexArgb),
                                 background.name(QColor::HexArgb),
                                 pointSize > 0 ? QStringLiteral(" font-size: %1px;").arg(pointSize) : QString()));
    return label;
}

QColor withAlpha(QColor colour, qreal alpha)
{
    colour.setAlphaF(alpha);
    return colour;
}

QLabel* localBadge(const QString& toolTip, const QString& testId)
{
    auto* badge = new LocalOnlyBadge(PillSize::Small);
    badge->setToolTip(toolTip);
    if (!testId.isEmpty()) {
        badge->setObjectName(testId);
    }
    return badge;
}

QGroupBox* groupBox(const QString& title, QWidget* content)
{
    auto* box = new QGroupBox(title);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(10, 8, 10, 8);
    column->addWidget(content);
    return box;
}

QLabel* chevron()
{
    auto* label = new QLabel;
    label->setPixmap(Icons::icon(QStringLiteral("chevron.right")).pixmap(10, 10));
    return label;
}

QFrame* divider()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::NoFrame);
    // The line is the background of a frame one pixel high, not a drawn frame.
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: palette(midlight);"));
    return line;
}

} // namespace CourseDetailParts
