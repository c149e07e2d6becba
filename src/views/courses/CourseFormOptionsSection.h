#pragma once

#include <QGroupBox>
#include <QHash>
#include <QList>

#include "models/courses/CourseBranch.h"
#include "models/courses/CourseDraft.h"

class CoursesViewModel;
class QVBoxLayout;

// The "Options" group of the course form: one toggle per option shown (or already
// chosen), and for each chosen one its code, suggested from the course until the
// user types their own.
class CourseFormOptionsSection : public QGroupBox
{
    Q_OBJECT

public:
    CourseFormOptionsSection(CoursesViewModel& store, const CourseDraft& draft, QWidget* parent = nullptr);

    const QList<CourseBranch>& branches() const { return m_branches; }
    const QHash<int, QString>& autoCodes() const { return m_autoCodes; }
    // The options as stored, shown again.
    void setBranches(const QList<CourseBranch>& branches);
    void setOption(int number, bool on);
    // Codes still as suggested follow the draft's code, type and unit.
    void refreshAutoCodes();
    void rebuild();

    // The code offered for option `number` from the draft's code, type and unit.
    static QString suggestedBranchCode(const CourseDraft& draft, int number, const CoursesViewModel& store);

private:
    CoursesViewModel& m_store;
    const CourseDraft& m_draft;
    QList<CourseBranch> m_branches;
    QHash<int, QString> m_autoCodes;
    QVBoxLayout* m_options;
};
