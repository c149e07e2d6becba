#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QList>

#include "models/students/Student.h"
#include "views/grades/JuryScores.h"

// The rows of the jury page: a header row per class group (none for the students
// without a group) and one row per student, with the text of the score field.
// The score texts are the page's state: loaded scores and typed text alike.
class JuryStudentModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        IsHeaderRole,
        TierRole,
        InitialsRole,
    };
    enum Column {
        NameColumn,
        ScoreColumn,
        MaxColumn,
        ColumnCount,
    };

    explicit JuryStudentModel(QObject* parent = nullptr);

    void setContent(const QList<Student>& students, const QHash<QString, QString>& scores);
    void setEditable(bool editable);
    // A keystroke in a score field: the text changes, nothing is saved.
    void setTyped(const QString& studentId, const QString& text);
    // The text of the score stored (or being saved): what Escape puts back in its field.
    QString storedText(const QString& studentId) const { return m_stored.value(studentId); }
    void setStored(const QString& studentId, const QString& text) { m_stored.insert(studentId, text); }

    const QList<Student>& students() const { return m_students; }
    const QHash<QString, QString>& scores() const { return m_scores; }
    // The student ids in display order.
    QStringList order() const;
    int rowOf(const QString& studentId) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

Q_SIGNALS:
    // A score field was left (focus moved, Return, Tab): the page saves that score.
    void scoreCommitted(const QString& studentId);
    void scoresChanged();

private:
    struct Row
    {
        std::optional<ClassGroup> header; // a header row when set
        int student = -1; // index in m_students otherwise
    };

    void changed(const QString& studentId);

    QList<Student> m_students;
    QHash<QString, QString> m_scores;
    QHash<QString, QString> m_stored;
    QList<Row> m_rows;
    bool m_editable = false;
};
