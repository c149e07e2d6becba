#include "views/widgets/CourseTitleBadges.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>

#include "views/widgets/FittedNameLabel.h"
#include "views/widgets/PlainToolTip.h"

namespace {

// A name on one line, cut with "…" when the row leaves it less than its width; the
// whole name is its help then, shown as written (a synchronised name may look like markup).
class OneLineName : public FittedNameLabel
{
public:
    explicit OneLineName(QWidget* parent)
        : FittedNameLabel(parent)
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        const QMargins m = contentsMargins();
        return { fontMetrics().horizontalAdvance(name()) + m.left() + m.right() + 2 * margin() + 1,
            QLabel::sizeHint().height() };
    }

    QSize minimumSizeHint() const override { return { 0, QLabel::minimumSizeHint().height() }; }

protected:
    void fit() override
    {
        const int room = contentsRect().width() - 2 * margin();
        const QString shown = fontMetrics().elidedText(name(), Qt::ElideRight, std::max(room, 0));
        setText(shown);
        setToolTip(shown == name() ? QString() : PlainToolTip::from(name()));
    }
};

} // namespace

CourseTitleBadges::CourseTitleBadges(QWidget* parent)
    : QWidget(parent)
    , m_name(new OneLineName(this))
    , m_pills(new CohortPills(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(m_name, 0, Qt::AlignVCenter);
    layout->addWidget(m_pills, 0, Qt::AlignVCenter);
    layout->addStretch(1);
}

void CourseTitleBadges::setCourse(
    const QString& name, const CohortPills::Cohort& cohort, const CohortPills::OptionLookup& lookup)
{
    static_cast<OneLineName*>(m_name)->setName(name);
    // The title names the course for everyone: no subgroup.
    CohortPills::Cohort withoutSubgroup = cohort;
    withoutSubgroup.subgroupRaw.reset();
    m_pills->setCohort(withoutSubgroup, lookup);
}

QString CourseTitleBadges::name() const
{
    return static_cast<const OneLineName*>(m_name)->name();
}
