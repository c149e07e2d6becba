#pragma once

#include <QWidget>

#include "views/widgets/CohortPills.h"

class QLabel;

// A course's name (plain text, in the caller's font) followed by its cohort pills, in one
// line; where the row is narrow the name is cut with "…" and the pills stay beside it.
class CourseTitleBadges : public QWidget
{
    Q_OBJECT

public:
    explicit CourseTitleBadges(QWidget* parent = nullptr);

    void setCourse(const QString& name, const CohortPills::Cohort& cohort, const CohortPills::OptionLookup& lookup);

    QString name() const;
    CohortPills* pills() const { return m_pills; }

private:
    QLabel* m_name = nullptr;
    CohortPills* m_pills = nullptr;
};
