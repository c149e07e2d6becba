#pragma once

#include <functional>
#include <optional>

#include <QList>
#include <QWidget>

#include "models/grades/JurySession.h"

class CalendarRecordList;
class CoursesViewModel;
class GradesViewModel;
class QMenu;

// The juries page of the grades browser: the jury sessions of the viewed year by
// month and day, narrowed to the personal teacher's courses when asked, with a
// "no result" note over the list when none is left.
class JuryListPanel : public QWidget
{
    Q_OBJECT

public:
    using MenuFiller = std::function<void(QMenu& menu, const QString& id)>;

    JuryListPanel(GradesViewModel& store, CoursesViewModel& courses, MenuFiller fillMenu, QWidget* parent);

    CalendarRecordList* list() const { return m_list; }
    std::optional<JurySession> jurySession(const QString& id) const;
    // Shows the sessions the filter leaves and selects `selected`.
    void refresh(bool myCoursesOnly, const std::optional<QString>& selected);

private:
    QList<JurySession> shownSessions(bool myCoursesOnly) const;

    GradesViewModel& m_store;
    CoursesViewModel& m_courses;

    CalendarRecordList* m_list;
    QWidget* m_noResult;
};
