/*
 * Builds one alert item as a flat QPushButton whose layout holds a tinted tile, two lines of text
 * and a chevron, so that the whole row is one button. The item's kind picks the symbol and colour
 * before the widgets are made.
 */
#include "views/alerts/AlertSignalRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "services/alerts/OtherSignals.h"
#include "views/alerts/AlertsLabels.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/TestId.h"

namespace AlertSignalRow {

QPushButton* make(const AlertItem& item, QWidget* parent)
{
    QString symbol;
    // Orange stands unless a case replaces it: MissingGrades turns purple and AtRisk red.
    Colours::Named colour = Colours::Named::Orange;
    switch (item.kind) {
    case AlertItem::Kind::LowGrade:
        symbol = QStringLiteral("chart.line.downtrend.xyaxis");
        break;
    case AlertItem::Kind::Absenteeism:
        symbol = QStringLiteral("person.fill.xmark");
        break;
    case AlertItem::Kind::MissingGrades:
        symbol = QStringLiteral("doc.text.magnifyingglass");
        colour = Colours::Named::Purple;
        break;
    case AlertItem::Kind::AtRisk:
        symbol = QStringLiteral("exclamationmark.triangle.fill");
        colour = Colours::Named::Red;
        break;
    case AlertItem::Kind::ConcerningNotes:
        symbol = QStringLiteral("exclamationmark.triangle.fill");
        break;
    }
    auto* button = TestId::set(new QPushButton(parent), { QStringLiteral("alerts.signal"), item.testKey });
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setAccessibleName(item.title() + QStringLiteral(", ") + item.subtitle());
    auto* row = new QHBoxLayout(button);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(12);
    auto* tile = new QLabel(button);
    tile->setFixedSize(36, 36);
    tile->setAlignment(Qt::AlignCenter);
    const QColor tint = Colours::named(colour, button->palette());
    QColor fill = tint;
    fill.setAlphaF(0.15);
    // HexArgb writes the alpha into the style sheet; the plain name would drop it and paint a
    // solid tile. An alpha of 0.15 becomes 38 of 255, so the colour starts with #26.
    tile->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;").arg(fill.name(QColor::HexArgb)));
    tile->setPixmap(Icons::icon(symbol).pixmap(16, 16));
    row->addWidget(tile);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(AlertsLabels::text(item.title(), button));
    texts->addWidget(AlertsLabels::secondary(AlertsLabels::text(item.subtitle(), button, 0.85)));
    row->addLayout(texts, 1);
    auto* chevron = new QLabel(button);
    chevron->setPixmap(Icons::icon(QStringLiteral("chevron.right")).pixmap(11, 11));
    row->addWidget(chevron);
    // A QPushButton's own size hint looks at its text and icon, not at a layout placed in it, so
    // the height comes from the layout: at least 36 + 2 * 4 = 44.
    button->setMinimumHeight(row->sizeHint().height());
    return button;
}

} // namespace AlertSignalRow
