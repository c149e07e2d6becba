/*
 * Shows one session as a row, with child widgets for the texts and badges and a painted icon at
 * the left. The constructor reserves the icon's space through the layout's left margin, and
 * paintEvent draws into that space, so both rely on kIconSide. The row works on its own copy of
 * the model row, so a change of session needs a new widget.
 */
#include "views/attendance/AttendanceListRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/ClickableCursor.h"
#include "views/widgets/CourseTitleBadges.h"
#include "views/widgets/LocalOnlyBadge.h"

namespace {

constexpr int kIconSide = 24;

QLabel* pill(const QString& text, const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    // Scaled from the label's own font, so the pill follows the application's text size: 10 points
    // give 8.
    font.setPointSizeF(font.pointSizeF() * 0.8);
    font.setWeight(QFont::Medium);
    label->setFont(font);
    // HexArgb writes the alpha into the colour name. The plain form would drop it, and the 15 %
    // background would become solid, in the same colour as the text.
    label->setStyleSheet(
        QStringLiteral("QLabel { color: %1; background: %2; border-radius: 7px; padding: 2px 6px; }")
            .arg(colour.name(QColor::HexArgb), Colours::withOpacity(colour, 0.15).name(QColor::HexArgb)));
    return label;
}

} // namespace

AttendanceListRow::AttendanceListRow(const AttendanceListModel::Row& row,
    const CohortPills::Cohort& cohort,
    const CohortPills::OptionLookup& lookup,
    QWidget* parent)
    : QWidget(parent)
    , m_row(row)
    , m_title(new CourseTitleBadges(this))
{
    auto* line = new QHBoxLayout(this);
    // 24 for the icon plus a gap of 10 puts the texts at 34 pixels, clear of the painted square.
    line->setContentsMargins(kIconSide + 10, 4, 4, 4);
    line->setSpacing(10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    m_title->setCourse(row.course.name, cohort, lookup);
    texts->addWidget(m_title);
    if (!row.session.label.isEmpty()) {
        auto* label = new QLabel(row.session.label, this);
        // Without this, QLabel would guess the format and could render a typed label that looks
        // like markup.
        label->setTextFormat(Qt::PlainText);
        QFont font = label->font();
        font.setPointSizeF(font.pointSizeF() * 0.85);
        label->setFont(font);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, Colours::secondary(palette));
        label->setPalette(palette);
        texts->addWidget(label);
    }
    // The stretch gives the texts all the spare width and pushes the badges to the right edge.
    line->addLayout(texts, 1);
    line->addSpacing(4);
    if (row.isLocalOnly) {
        line->addWidget(new LocalOnlyBadge(PillSize::Small, this), 0, Qt::AlignVCenter);
    }
    if (row.session.isExam) {
        line->addWidget(pill(QStringLiteral("Examen"), Colours::named(Colours::Named::Orange, palette()), this),
            0,
            Qt::AlignVCenter);
    }
    ClickableCursor::apply(this);
}

QColor AttendanceListRow::iconColour() const
{
    // Computed from the current palette on each call, so the icon follows a theme change at the
    // next paint.
    return AttendanceListModel::toneColour(m_row.tone, palette());
}

void AttendanceListRow::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Centred vertically: a row 40 pixels high puts the square at 8.
    const QRectF square(0, (height() - kIconSide) / 2.0, kIconSide, kIconSide);
    QPainterPath path;
    path.addRoundedRect(square, 5, 5);
    painter.fillPath(path, iconColour());
    const QString symbol
        = m_row.session.isExam ? QStringLiteral("pencil.and.list.clipboard") : QStringLiteral("calendar");
    // Six pixels off each side leave a glyph of 12 by 12 inside the square of 24.
    const QRect glyph = square.toRect().adjusted(6, 6, -6, -6);
    Icons::drawn(symbol, Qt::white).paint(&painter, glyph);
}
