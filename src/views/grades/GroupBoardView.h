#pragma once

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include "models/students/Student.h"
#include "services/core/LoadGuard.h"
#include "views/grades/GroupBoardRules.h"

class FailureAlert;
class GradesViewModel;
class GroupBoardStudentModel;
class GroupBoardWellGrid;
class QLabel;
class QPushButton;
class QStackedWidget;

// The board on which the students of one evaluation are sorted into its groups, by
// dragging cards or by selecting students and pressing buttons. Every change is
// written at once through the grades store; the board then reloads its copy of the
// groups and awaits `onChanged`, so that its caller refreshes its own view. It
// checks no rights: its caller shows it only to those who may change the grades.
class GroupBoardView : public QWidget
{
    Q_OBJECT

public:
    using Changed = std::function<QCoro::Task<>()>;

    GroupBoardView(GradesViewModel& store,
        const QString& evaluationId,
        const QList<Student>& students,
        Changed onChanged,
        QWidget* parent = nullptr);

    // The caller's students changed: the board shows them at once, without a reload.
    void setStudents(const QList<Student>& students);

    // The board's state, for its caller and its tests.
    const QStringList& groupIds() const { return m_groupIds; }
    const QHash<QString, QString>& memberOf() const { return m_memberOf; }
    const QSet<QString>& selection() const { return m_selection.ids; }
    QList<Student> unassigned() const;
    QList<Student> members(const QString& groupId) const;
    // "Groupe 3", or the group's name.
    QString label(const QString& groupId) const;
    GroupBoardStudentModel* unassignedModel() const { return m_unassignedModel; }

    // What the user does, as the cards, wells and buttons call it.
    void click(const QString& studentId, const QStringList& list, GroupBoardRules::Modifier modifier);
    QCoro::Task<> dropOnGroup(QString groupId, QStringList texts);
    QCoro::Task<> dropOnUnassigned(QStringList texts);
    QCoro::Task<> dropOnNew(QStringList texts);
    QCoro::Task<> move(QStringList studentIds, std::optional<QString> groupId);
    QCoro::Task<> create(QStringList studentIds);
    // From a well's remove button: asks first when the group has a name or a comment.
    void requestRemove(const QString& groupId);
    QCoro::Task<> removeGroup(QString groupId);
    QCoro::Task<> reload();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<> afterChange();
    void rebuildWells();
    void refresh();
    void setSelection(const GroupBoardRules::Selection& selection);
    QSet<QString> studentIds() const;

    GradesViewModel& m_store;
    QString m_evaluationId;
    QList<Student> m_students; // board order
    Changed m_onChanged;
    LoadGuard m_guard;
    bool m_loaded = false;

    QStringList m_groupIds;
    QHash<QString, QString> m_memberOf;
    QHash<QString, QString> m_names;
    QSet<QString> m_commented;
    GroupBoardRules::Selection m_selection;

    FailureAlert* m_failure;
    QLabel* m_unassignedTitle;
    QPushButton* m_ungroup;
    QStackedWidget* m_unassignedList;
    GroupBoardStudentModel* m_unassignedModel;
    GroupBoardWellGrid* m_wells;
};
