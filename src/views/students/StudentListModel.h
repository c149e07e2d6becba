#pragma once

#include <optional>
#include <vector>

#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QString>

#include "models/students/PackedStudents.h"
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
    // How many students the list keeps (collapsed sections included).
    int visibleCount() const { return int(m_visible.size()); }
    // The kept student of that id (collapsed sections included); null when none.
    std::optional<Student> visibleStudent(const QString& studentId) const;
    // Those of these ids whose rows are on screen.
    QSet<QString> shownAmong(const QSet<QString>& studentIds) const;
    // Opens or closes the section of a header row.
    void toggleSection(int row);
    // Opens the sections holding these students (not while searching); false when
    // they were all open already.
    bool expandSectionsOf(const QSet<QString>& ids);
    // The students a reload of the store keeps on screen, in their new places and with
    // their sections open, whatever the filters and the search, until the user changes
    // those (the list gives its selection: an edit that takes the chosen student out of
    // the filters, an annual path, another group or an archiving, keeps his row and
    // his record).
    void setKeptStudents(const QSet<QString>& ids) { m_kept = ids; }
    // The row of a student; -1 when it is not on screen.
    int rowOf(const QString& studentId) const;
    // The rows of those of these students on screen, in list order: one walk of the rows.
    QList<int> rowsOf(const QSet<QString>& studentIds) const;

    // Filters the store's roster again, then rebuilds the rows.
    void refresh();
    // The same after a change of the store, keeping the kept students.
    void onStoreChanged();

Q_SIGNALS:
    void shownStudentIdsChanged();

private:
    // A row: a section's header (its place in m_headers) or a student (its place in the
    // roster); a list showing a whole large roster holds one of these per student.
    struct Row
    {
        int header = -1;
        qsizetype student = -1;
        bool isHeader() const { return header >= 0; }
    };
    struct Header
    {
        QString title;
        QString key;
        int count = 0;
    };

    void onSettingsChanged(const QString& key);
    // The rows of the kept students under the sections open now.
    void rebuildRows();
    QVariant studentData(const Student& s, int role) const;

    StudentsViewModel& m_students;
    Settings& m_settings;
    QString m_search;
    // The store's roster as filtered last (shared with the store, never copied), and
    // the positions in it of the students the list keeps, in list order.
    PackedStudents m_roster;
    QList<qsizetype> m_visible;
    QList<Row> m_rows;
    QList<Header> m_headers;
    // By place in m_roster: whether the student's row is on screen. Told again
    // (shownStudentIdsChanged) whenever the roster was taken again.
    std::vector<bool> m_shown;
    bool m_rosterTaken = true;
    QSet<QString> m_expanded;
    QSet<QString> m_kept;
};
