#pragma once

#include <qcoro/qcorotask.h>

#include <QDialog>
#include <QRect>
#include <QStringList>

#include "models/programme/PromotionPlanner.h"
#include "models/programme/PromotionTarget.h"

class EditAccess;
class PromotionListModel;
class PromotionListView;
class PromotionViewModel;
class QLabel;
class QModelIndex;
class QPushButton;
class QStackedWidget;
class Settings;

// Enrols the students of one year into another in one go: the proposals of the
// promotion store grouped by kind, each included or not and given its target group
// where the level has several, then one write. A refused or failed write is said in
// the footer and the sheet stays open with every choice as it was.
class PromotionSheet : public QDialog
{
    Q_OBJECT

public:
    // The sheet owns `store`, made for this presentation only.
    PromotionSheet(const PromotionTarget& target,
        PromotionViewModel* store,
        EditAccess& access,
        Settings& settings,
        QWidget* parent = nullptr);

    PromotionViewModel& store() const { return *m_store; }
    PromotionListView* list() const { return m_view; }
    // The row of a student's proposal in the list, or an invalid index.
    QModelIndex rowOf(const QString& studentId) const;
    // Where the row of a student draws its include switch, the whole group control and
    // one segment of it, in the list's viewport once the row is scrolled into view;
    // empty when the row shows none.
    QRect switchRect(const QString& studentId) const;
    QRect pickerRect(const QString& studentId) const;
    QRect segmentRect(const QString& studentId, int choice) const;
    QLabel* countLabel() const { return m_count; }
    QLabel* errorLabel() const { return m_error; }
    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* closeButton() const { return m_close; }
    // The section headers shown, in order ("Promotions (2)").
    QStringList sectionTitles() const;

    QCoro::Task<> load();
    QCoro::Task<> commit();

    // 30 points per choice plus one.
    static int groupPickerWidth(int choices);

private:
    bool canWrite() const;
    void setSelected(const QString& proposalId, bool selected);
    void setTargetGroup(const QString& proposalId, const ClassGroup& group);
    void refreshRows();
    void refreshFooter();

    PromotionTarget m_target;
    PromotionViewModel* m_store;
    EditAccess& m_access;

    QStackedWidget* m_stack;
    PromotionListModel* m_model;
    PromotionListView* m_view;
    QLabel* m_count;
    QLabel* m_archived;
    QLabel* m_error;
    QPushButton* m_cancel;
    QPushButton* m_confirm;
    QPushButton* m_close;
};
