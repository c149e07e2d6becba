#pragma once

#include <optional>

#include <QAbstractListModel>
#include <QHash>
#include <QRectF>
#include <QStyledItemDelegate>

#include "models/courses/Course.h"
#include "models/courses/TeachingUnit.h"
#include "models/programme/StudyLevel.h"

// The rows of the teaching-unit list: a header per level group, then, when the group
// is expanded, its units.
class TeachingUnitListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        IdRole = Qt::UserRole + 1, // empty for a header
        IsHeaderRole,
        TestIdRole, // "units.list.group.BAC2" or "units.list.row.<id>"
        TitleRole,
        CountLabelRole, // "1 unité", "5 unités"
        CollapsedRole,
        CodeRole,
        ArchivedRole,
        LevelRole, // the level's raw text, empty without a level
        OptionPillRole, // "GR2", empty without an option
        OptionColourRole,
        OptionHelpRole,
        CourseCountRole,
        EctsRole,
    };

    struct Group
    {
        std::optional<StudyLevel> level;
        QString title;
        QList<TeachingUnit> units;
        bool collapsed = true;
    };

    using QAbstractListModel::QAbstractListModel;
    void setContent(QList<Group> groups, QList<Course> courses);
    const QList<Group>& groups() const { return m_groups; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    int rowOf(const QString& unitId) const;

    // The courses of `courses` that name the unit, and the sum of their credits.
    static QList<Course> unitCourses(const QString& unitId, const QList<Course>& courses);
    static int totalEcts(const QList<Course>& courses);

private:
    struct Entry
    {
        int group = 0;
        int unit = -1;
    };
    QList<Group> m_groups;
    QList<Course> m_courses;
    QList<Entry> m_entries;
};

// Draws a teaching unit: its level badge, code and name, archived tag, option or
// level pill, number of courses and credits.
class TeachingUnitRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    static QColor levelColour(const std::optional<StudyLevel>& level);

    // The classification pill names the option and the level.
    bool helpEvent(QHelpEvent* event,
        QAbstractItemView* view,
        const QStyleOptionViewItem& option,
        const QModelIndex& index) override;

private:
    // The pills as last painted, by unit id, for their help texts.
    mutable QHash<QString, QRectF> m_pills;
};
