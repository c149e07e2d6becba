/*
 * Works out which pills describe a cohort and shows them as a row of small painted capsules.
 * pillsFor() decides texts, colours and tooltips without creating a widget; rebuild() calls it
 * with the stored inputs and replaces the child widgets with the result. New data and palette
 * changes both go through rebuild(), because the text colours are computed against the palette's
 * backgrounds.
 */
#include "views/widgets/CohortPills.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include "views/style/Colours.h"
#include "views/widgets/ClassGroupText.h"
#include "views/widgets/PillColours.h"
#include "views/widgets/PlainToolTip.h"

namespace {

// One capsule: caption-sized semibold text, 5 px left and right, 2 px top and bottom.
class PillWidget : public QWidget
{
public:
    PillWidget(const CohortPills::Pill& pill, QWidget* parent)
        : QWidget(parent)
        , m_pill(pill)
    {
        QFont small = font();
        // Four fifths of the inherited size, but at least 7 points: 10 gives 8, while 8 would give
        // 6.4 and is raised to 7.
        small.setPointSizeF(std::max(7.0, small.pointSizeF() * 0.8));
        small.setWeight(QFont::DemiBold);
        setFont(small);
        // Option labels are shared data: their tooltip shows them as typed.
        setToolTip(PlainToolTip::from(pill.toolTip));
        // Fixed both ways, so a layout keeps the pill at sizeHint() and the centred text keeps its
        // margins.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        return { metrics.horizontalAdvance(m_pill.text) + 10, metrics.height() + 4 };
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect());
        QPainterPath capsule;
        // A radius of half the height turns both ends into half circles.
        capsule.addRoundedRect(box, box.height() / 2.0, box.height() / 2.0);
        painter.fillPath(capsule, m_pill.background);
        painter.setPen(m_pill.foreground);
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, m_pill.text);
    }

private:
    CohortPills::Pill m_pill;
};

// `colour` lightened or darkened until it reads on its own tint, laid over the list's
// ground and over the window's (a pill shows on either).
QColor readableOnTint(const QColor& colour, const QColor& tint, const QPalette& palette)
{
    // The tint is translucent, so it is first laid over each ground to get the colour really seen.
    // The second pass starts from the first one's result.
    const QColor onList = PillColours::readableOn(colour, PillColours::over(tint, palette.color(QPalette::Base)));
    return PillColours::readableOn(onList, PillColours::over(tint, palette.color(QPalette::Window)));
}

} // namespace

QList<CohortPills::Pill> CohortPills::pillsFor(
    const Cohort& cohort, const OptionLookup& lookup, const QPalette& palette)
{
    QList<Pill> pills;
    const QString suffix = ClassGroupText::cohortSuffix(cohort.level, cohort.subgroupRaw);
    // The class group's name wins over the level's; with neither, the tooltips leave this part
    // out.
    std::optional<QString> cohortName;
    if (cohort.subgroupRaw) {
        cohortName = ClassGroupText::displayName(*cohort.subgroupRaw);
    } else if (cohort.level) {
        cohortName = ClassGroupText::levelDisplayName(*cohort.level);
    }

    for (const int number : cohort.optionNumbers) {
        if (number <= 0) {
            continue;
        }
        // An empty lookup is tested first, as calling it would throw; it counts as an unknown
        // option. Number 7 then gets the code "?7" and the label "Option 7".
        std::optional<OptionInfo> info = lookup ? lookup(number) : std::nullopt;
        if (!info) {
            info = OptionInfo {
                QStringLiteral("?%1").arg(number), QStringLiteral("Option %1").arg(number), Colours::pillGreyHex()
            };
        }
        // Grey is the fallback colour; dereferencing it relies on pillGreyHex() being readable hex
        // text.
        const QColor colour = Colours::fromHex(info->color, *Colours::fromHex(Colours::pillGreyHex()));
        QStringList tip;
        if (!info->label.isNull()) {
            tip.append(info->label);
        }
        if (cohortName) {
            tip.append(*cohortName);
        }
        const QColor tint = Colours::withOpacity(colour, 0.2);
        pills.append(
            { info->code + suffix, readableOnTint(colour, tint, palette), tint, tip.join(QStringLiteral(" — ")) });
    }
    // The level pill is a fallback for when no option produced a pill; a list holding only numbers
    // of 0 or less ends here too.
    if (!pills.isEmpty() || !cohort.level) {
        return pills;
    }
    const QColor secondary = Colours::secondary(palette);
    const QColor tint = Colours::withOpacity(secondary, 0.15);
    // Level 2 without a class group gives "BAC2", with the tooltip "BAC 2".
    pills.append({ QStringLiteral("BAC") + suffix,
        readableOnTint(secondary, tint, palette),
        tint,
        cohortName.value_or(QString()),
        true });
    return pills;
}

CohortPills::CohortPills(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CohortPills::setCohort(const Cohort& cohort, const OptionLookup& lookup)
{
    m_cohort = cohort;
    // Kept for the rebuild at a palette change, so whatever the lookup captures must stay valid as
    // long as this widget may call it.
    m_lookup = lookup;
    rebuild();
}

void CohortPills::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange) {
        rebuild();
    }
    QWidget::changeEvent(event);
}

void CohortPills::rebuild()
{
    QLayout* box = layout();
    // takeAt() only detaches the item: the pill and its layout item must each be deleted, the pill
    // first because it is reached through the item.
    while (QLayoutItem* item = box->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_pills = pillsFor(m_cohort, m_lookup, palette());
    for (const Pill& pill : m_pills) {
        box->addWidget(new PillWidget(pill, this));
    }
    updateGeometry();
}
