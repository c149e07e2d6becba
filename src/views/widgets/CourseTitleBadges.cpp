#include "views/widgets/CourseTitleBadges.h"

#include <QHBoxLayout>
#include <QLabel>

CourseTitleBadges::CourseTitleBadges(QWidget* parent)
    : QWidget(parent)
    , m_name(new QLabel(this))
    , m_pills(new CohortPills(this))
{
    m_name->setTextFormat(Qt::PlainText);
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
