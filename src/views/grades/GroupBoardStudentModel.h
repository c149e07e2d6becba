#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QSet>

#include "models/students/Student.h"

// The student cards of one list of the group board (the unassigned column, or the
// members of one group), in board order. The board's selection spans every list;
// each model shows it through SelectedRole. Drags carry plain text of student ids.
class GroupBoardStudentModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        SelectedRole,
        InitialsRole,
        PhotoPathRole,
    };

    explicit GroupBoardStudentModel(QObject* parent = nullptr);

    void setStudents(const QList<Student>& students);
    void setSelection(const QSet<QString>& selection);
    const QList<Student>& students() const { return m_students; }
    QStringList ids() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    // The payload of a drag of the first index's student.
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override;

private:
    QList<Student> m_students;
    QSet<QString> m_selection;
};
