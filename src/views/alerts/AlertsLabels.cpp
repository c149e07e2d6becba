/*
 * Builds the labels and the busy bar that the alerts screen shares, each sized or coloured
 * relative to what the widget already has.
 */
#include "views/alerts/AlertsLabels.h"

#include <QLabel>
#include <QProgressBar>

#include "views/widgets/TestId.h"

namespace AlertsLabels {

QLabel* text(const QString& text, QWidget* parent, double scale, QFont::Weight weight)
{
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    QFont font = l->font();
    // The scale multiplies the label's own point size: 0.85 on a 10 pt font gives 8.5 pt.
    font.setPointSizeF(font.pointSizeF() * scale);
    font.setWeight(weight);
    l->setFont(font);
    return l;
}

QLabel* secondary(QLabel* label)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, label->palette().color(QPalette::PlaceholderText));
    label->setPalette(p);
    return label;
}

QLabel* headline(const QString& text, QWidget* parent)
{
    return AlertsLabels::text(text, parent, 1.1, QFont::DemiBold);
}

QProgressBar* busy(const QString& testId, QWidget* parent)
{
    auto* bar = TestId::set(new QProgressBar(parent), testId);
    // A range from 0 to 0 makes Qt show a moving indicator in place of a percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(40, 8);
    bar->setAccessibleName(QStringLiteral("Chargement"));
    return bar;
}

} // namespace AlertsLabels
