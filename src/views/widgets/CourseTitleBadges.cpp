#include "views/widgets/CourseTitleBadges.h"

#include <QLabel>

#include "views/widgets/FlowLayout.h"

CourseTitleBadges::CourseTitleBadges(QWidget* parent)
    : QWidget(parent)
    , m_name(new FlowLabel(this))
    , m_pills(new CohortPills(this))
{
    // In a narrow row the pills go under the name, and a long name wraps.
    auto* layout = new FlowLayout(6, 2, this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_name);
    layout->addWidget(m_pills);
}

void CourseTitleBadges::setCourse(
    const QString& name, const CohortPills::Cohort& cohort, const CohortPills::OptionLookup& lookup)
{
    m_name->setText(name);
    // The title names the course for everyone: no subgroup.
    CohortPills::Cohort withoutSubgroup = cohort;
    withoutSubgroup.subgroupRaw.reset();
    m_pills->setCohort(withoutSubgroup, lookup);
}

QString CourseTitleBadges::name() const
{
    return m_name->text();
}
