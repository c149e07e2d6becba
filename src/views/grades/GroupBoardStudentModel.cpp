/*
 * Presents a flat list of students as draggable cards, with a set of selected ids kept beside
 * them. The owner pushes both in through separate setters, in either order, because the selected
 * state is looked up by id when a view asks for it. The text of a drag is built from the first
 * index's student and that same selection.
 */
#include "views/grades/GroupBoardStudentModel.h"

#include <QMimeData>

#include "views/grades/GroupBoardRules.h"

GroupBoardStudentModel::GroupBoardStudentModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

void GroupBoardStudentModel::setStudents(const QList<Student>& students)
{
    // A full reset makes views drop their indexes, since rows may appear, vanish and move in one
    // call.
    beginResetModel();
    m_students = students;
    endResetModel();
}

void GroupBoardStudentModel::setSelection(const QSet<QString>& selection)
{
    if (m_selection == selection) {
        return;
    }
    m_selection = selection;
    // With no rows the last index would be row -1, so nothing is announced.
    if (!m_students.isEmpty()) {
        Q_EMIT dataChanged(index(0), index(int(m_students.size()) - 1), { SelectedRole });
    }
}

QStringList GroupBoardStudentModel::ids() const
{
    QStringList result;
    for (const Student& student : m_students) {
        result.append(student.id);
    }
    return result;
}

int GroupBoardStudentModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_students.size());
}

QVariant GroupBoardStudentModel::data(const QModelIndex& index, int role) const
{
    // Turns away indexes of another model, rows out of range and child indexes, which keeps at()
    // below within the list.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const Student& student = m_students.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return student.displayName();
    case IdRole:
        return student.id;
    case SelectedRole:
        return m_selection.contains(student.id);
    case InitialsRole:
        return student.initials();
    case PhotoPathRole:
        return student.photoPath ? QVariant(*student.photoPath) : QVariant();
    default:
        return {};
    }
}

Qt::ItemFlags GroupBoardStudentModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    // Items are not selectable in Qt's sense; the selected look comes from SelectedRole alone.
    return Qt::ItemIsEnabled | Qt::ItemIsDragEnabled;
}

QStringList GroupBoardStudentModel::mimeTypes() const
{
    return { QStringLiteral("text/plain") };
}

QMimeData* GroupBoardStudentModel::mimeData(const QModelIndexList& indexes) const
{
    // Null means that there is nothing to drag. Otherwise the caller takes ownership of the new
    // object.
    if (indexes.isEmpty() || !indexes.first().isValid()) {
        return nullptr;
    }
    auto* mime = new QMimeData;
    mime->setText(GroupBoardRules::dragPayload(m_students.at(indexes.first().row()).id, m_selection));
    return mime;
}

Qt::DropActions GroupBoardStudentModel::supportedDragActions() const
{
    return Qt::MoveAction | Qt::CopyAction;
}
