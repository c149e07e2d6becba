#pragma once

#include <optional>

#include <QAbstractListModel>
#include <QColor>
#include <QList>

#include "services/exports/StudentAttendanceSheet.h"

class EditAccess;
struct Student;

// The rows of the student record's attendance list: one per mark, in the order given.
class StudentAttendanceListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        CourseNameRole,
        OwnerTextRole, // "Mon cours", "par " and the teachers, or empty
        IsMyCourseRole,
        SubtitleRole, // session label, " — ", short date
        StatusLabelRole,
        StatusColourRole,
        SymbolRole,
        TestIdRole,
    };

    explicit StudentAttendanceListModel(QObject* parent = nullptr);

    // `student` words the status labels; none gives the fixed masculine ones.
    void setLines(const QList<StudentAttendanceSheet::Line>& lines,
        const std::optional<Student>& student,
        const EditAccess& access,
        const std::optional<QString>& yearId);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    struct Row
    {
        QString id;
        QString courseName;
        QString owner;
        bool mine = false;
        QString subtitle;
        QString statusLabel;
        QColor colour;
        QString symbol;
    };
    QList<Row> m_rows;
};
