#pragma once

#include <functional>

#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>

#include "models/students/Student.h"
#include "views/widgets/PageScrollArea.h"

class GroupBoardStudentModel;
class QGridLayout;
class QLabel;
class QPushButton;

// The scrolling grid of the group board's wells: one well per group (its coloured
// head with the label, count and remove button, its cards, "Ajouter ici" and the
// drop hint), then the well that makes a new group. The wells say what the user
// did; the board decides what it means.
class GroupBoardWellGrid : public PageScrollArea
{
    Q_OBJECT

public:
    explicit GroupBoardWellGrid(QWidget* parent);

    // Makes the wells again for these groups; `label` names each group.
    void rebuild(const QStringList& groupIds, const std::function<QString(const QString&)>& label);
    // Places the wells in as many columns as the page's width holds.
    void layoutWells();
    // The cards, counts, buttons and hints of the wells for these members and this selection.
    void refresh(const QStringList& groupIds,
        const std::function<QList<Student>(const QString&)>& members,
        const QSet<QString>& selection,
        const QHash<QString, QString>& memberOf);

Q_SIGNALS:
    void droppedOnGroup(const QString& groupId, const QStringList& texts);
    void droppedOnNew(const QStringList& texts);
    void cardClicked(const QString& studentId, const QStringList& list, Qt::KeyboardModifiers modifiers);
    void removeRequested(const QString& groupId);
    void addSelectionRequested(const QString& groupId);
    void newGroupRequested();

private:
    QWidget* makeWell(int index, const QString& groupId, const QString& label);
    QWidget* makeNewWell();

    QWidget* m_grid;
    QGridLayout* m_gridLayout;
    QList<QWidget*> m_wells; // one per group, then the new-group well
    QHash<QString, GroupBoardStudentModel*> m_wellModels;
    QHash<QString, QPushButton*> m_addHere;
    QHash<QString, QLabel*> m_dropHints;
    QHash<QString, QLabel*> m_counts;
};
