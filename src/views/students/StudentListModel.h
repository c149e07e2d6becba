#pragma once

#include <optional>

#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QString>

#include "models/students/Student.h"
#include "models/students/StudentEnrollment.h"

class Settings;
class StudentsViewModel;

// The rows of the students list: the visible students of the store, under a
// collapsible header per class group when the list is sorted by level. Rows are
// rebuilt when the store, the list settings, the search or the expanded sections
// change, never while painting.
class StudentListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        IsHeaderRole,
        SectionTitleRole,
        SectionKeyRole,
        CountLabelRole,
        CollapsedRole,
        SearchingRole,
        InitialsRole,
        PhotoPathRole,
        CodeRole,
        GroupBadgeRole,
        GroupBadgeColorRole,
        GroupBadgeHelpRole,
        HasGroupRole,
        OutcomeRole,
        ArchivedRole,
        AtRiskRole,
        LocalOnlyRole,
        PathRole,
        PathHelpRole,
        RepeatHelpRole,
        TestIdRole,
    };

    static QString expandedGroupsKey(); // "students.expandedGroups"

    StudentListModel(StudentsViewModel& students, Settings& settings, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setSearchText(const QString& text);
    const QString& searchText() const { return m_search; }
    // The visible students, in list order (collapsed sections included).
    const QList<Student>& visibleStudents() const { return m_visible; }
    // The ids whose rows are on screen.
    const QSet<QString>& shownStudentIds() const { return m_shown; }
    // Opens or closes the section of a header row.
    void toggleSection(int row);
    // Opens the sections holding these students (not while searching).
    void expandSectionsOf(const QSet<QString>& ids);
    // The row of a student; -1 when it is not on screen.
    int rowOf(const QString& studentId) const;

    void refresh();

Q_SIGNALS:
    void shownStudentIdsChanged();

private:
    struct Row
    {
        bool header = false;
        QString title;
        QString key;
        int count = 0;
        Student student;
    };

    void onSettingsChanged(const QString& key);
    QVariant studentData(const Student& s, int role) const;

    StudentsViewModel& m_students;
    Settings& m_settings;
    QString m_search;
    QList<Student> m_visible;
    QList<Row> m_rows;
    QSet<QString> m_shown;
    QSet<QString> m_expanded;
};
