#pragma once

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include <QWidget>

#include "models/grades/JurySession.h"
#include "services/core/LoadGuard.h"

class ActiveOptions;
class FailureAlert;
class GradesViewModel;
class JuryStudentModel;
class QHBoxLayout;
class QLabel;
class QStackedWidget;
class QTreeView;
class YearService;

// The page of one jury session: its header, the statistics of the global scores
// and the students of the session's year by class group, each with a score out of
// 20 that is saved when its field is left. The scores and the students are loaded
// when the page is shown and again when the session or the shown options change.
class JurySessionDetailView : public QWidget
{
    Q_OBJECT

public:
    JurySessionDetailView(GradesViewModel& store,
        const ActiveOptions& options,
        const YearService& years,
        const QString& jurySessionId,
        std::function<void()> onDeleted,
        std::function<void(const QString& studentId)> navigateToStudent = {},
        QWidget* parent = nullptr);

    const QString& jurySessionId() const { return m_sessionId; }
    void setJurySessionId(const QString& jurySessionId);
    JuryStudentModel* model() const { return m_model; }
    QTreeView* list() const { return m_list; }
    // The load of the current key; tests await it.
    QCoro::Task<> reload();

    // The session shown, from the store's list; none when it is gone.
    std::optional<JurySession> session() const;
    bool editingAllowed() const;
    // Asks for confirmation, then deletes the session.
    void confirmDelete();
    void openEdit();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QString loadKey() const;
    void reloadIfKeyChanged();
    void refreshHeader();
    void refreshStatistics();
    void onScoreCommitted(const QString& studentId);
    // Return or Tab (+1), Shift+Tab (-1) left the student's field.
    void onFieldLeft(const QString& studentId, int step);
    void focusScore(const QString& studentId);

    GradesViewModel& m_store;
    const ActiveOptions& m_options;
    const YearService& m_years;
    QString m_sessionId;
    std::function<void()> m_onDeleted;
    std::function<void(const QString&)> m_navigateToStudent;
    LoadGuard m_loads;
    QString m_loadedKey;
    bool m_loadedOnce = false;

    FailureAlert* m_failure;
    QStackedWidget* m_pages;
    QLabel* m_title;
    QLabel* m_period;
    QLabel* m_date;
    QLabel* m_type;
    QWidget* m_buttons;
    QWidget* m_adminOnly;
    QLabel* m_average;
    QLabel* m_graded;
    QLabel* m_linked;
    QStackedWidget* m_listPages;
    QTreeView* m_list;
    JuryStudentModel* m_model;
};
