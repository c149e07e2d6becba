#pragma once

#include <QWidget>

#include "views/widgets/CohortPills.h"

class QLabel;

// A course's name (plain text, in the caller's font) followed by its cohort pills, which go
// under it, and the name wraps, where the row is narrow.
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
