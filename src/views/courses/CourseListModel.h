#pragma once

#include <optional>

#include <QAbstractListModel>
#include <QList>
#include <QSet>

#include "models/courses/Course.h"
#include "models/courses/TeacherAvatar.h"
#include "models/programme/AcademicPeriod.h"
#include "models/programme/StudyLevel.h"

class CoursesViewModel;

// The rows of the courses list: one header per level group, followed, when the group
// is expanded, by its course rows. Rebuilt as a whole from the store's visible list.
class CourseListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        IdRole = Qt::UserRole + 1, // the course id; empty for a header
        IsHeaderRole,
        TestIdRole, // "courses.list.group.BAC1" or "courses.list.row.<id>"
        TitleRole, // a header's title
        CountLabelRole, // "3 cours"
        CollapsedRole,
        CodeRole,
        ColorRole,
        TypeRole, // CourseType as int
        PeriodNameRole, // empty without a known period
        PeriodTypeRole, // PeriodType as int
        TeacherLineRole, // the team line; null while the teams are not loaded
        AvatarsRole, // QList<TeacherAvatar>
        LocalOnlyRole,
        EndedRole,
    };

    struct Group
    {
        std::optional<StudyLevel> level;
        QString title;
        QList<Course> courses;
        bool collapsed = true;
    };

    struct Snapshot
    {
        QList<Group> groups;
        QList<AcademicPeriod> periods;
        QHash<QString, QString> teacherNames;
        QHash<QString, QList<TeacherAvatar>> avatars;
        bool teacherNamesLoaded = false;
        QSet<QString> localOnly;
        QSet<QString> ended;
    };

    explicit CourseListModel(QObject* parent = nullptr);

    void setSnapshot(Snapshot snapshot);
    const Snapshot& snapshot() const { return m_snapshot; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The row of a course, or -1.
    int rowOf(const QString& courseId) const;
    // The ids of the course rows, in list order.
    QStringList shownIds() const;
    // "BAC1", "BAC2", "BAC3" or "none".
    static QString groupSuffix(const std::optional<StudyLevel>& level);

private:
    struct Entry
    {
        int group = 0;
        int course = -1; // -1 for the header
    };

    Snapshot m_snapshot;
    QList<Entry> m_entries;
};

Q_DECLARE_METATYPE(QList<TeacherAvatar>)
