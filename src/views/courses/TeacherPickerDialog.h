#pragma once

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include <QAbstractListModel>
#include <QDialog>

#include "models/teachers/Teacher.h"

class FailureAlert;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;

// The teachers a picker offers, one row each.
class TeacherPickerModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        TestIdRole, // "courses.teacher-picker.row.<id>"
    };
    using QAbstractListModel::QAbstractListModel;
    void setTeachers(QList<Teacher> teachers);
    const QList<Teacher>& teachers() const { return m_teachers; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QList<Teacher> m_teachers;
};

// The sheet where the teacher to add to a course team is chosen among the active
// teachers not yet in it, or created. It writes nothing but a created teacher, and
// that only through the `create` it is given.
class TeacherPickerDialog : public QDialog
{
    Q_OBJECT

public:
    struct Sources
    {
        std::function<QCoro::Task<QList<Teacher>>()> load; // every teacher, by last then first name
        std::function<QCoro::Task<Teacher>(QString, QString, std::optional<QString>)> create;
        std::function<bool()> canCreate; // the rights on "teachers" for a new record
    };

    TeacherPickerDialog(QList<Teacher> alreadyAssigned, Sources sources, QWidget* parent = nullptr);

    // The active teachers not in `assigned` whose "first last" or e-mail contains the
    // lower-cased search text.
    static QList<Teacher> filtered(const QList<Teacher>& all, const QList<Teacher>& assigned, const QString& search);

    QCoro::Task<> reload();
    FailureAlert* failureAlert() const { return m_failure; }
    bool isCreating() const { return m_creating; }

Q_SIGNALS:
    void picked(const Teacher& teacher);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void showCreateForm(bool show);
    void pick(const Teacher& teacher);
    QCoro::Task<> create();

    QList<Teacher> m_assigned;
    Sources m_sources;
    QList<Teacher> m_all;
    bool m_creating = false;
    QStackedWidget* m_pages;
    QLineEdit* m_search;
    QPushButton* m_new;
    QListView* m_list;
    TeacherPickerModel* m_model;
    QLabel* m_empty;
    QLineEdit* m_firstName;
    QLineEdit* m_lastName;
    QLineEdit* m_email;
    QPushButton* m_create;
    FailureAlert* m_failure;
};
