#pragma once

#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QString>

#include "models/programme/PromotionPlanner.h"
#include "platform/AppError.h"
#include "platform/Settings.h"
#include "services/access/EditAccess.h"
#include "services/core/LoadGuard.h"
#include "services/core/QueueSource.h"
#include "services/programme/ActiveOptions.h"
#include "services/programme/YearService.h"

// A commit the edit access refused; its text is the screen's.
QB_DECLARE_ERROR(PromotionRefused, AppError)

// The store of the promotion screen: loads the enrolments of a source year, plans
// the proposals for a target year, holds them while the user edits them, and
// writes one enrolment per retained proposal in one transaction, once the edit access
// allows enrolments to be written.
class PromotionViewModel : public QObject
{
    Q_OBJECT

public:
    explicit PromotionViewModel(QueueSource queue = sharedQueue(),
        ActiveOptions& activeOptions = ActiveOptions::shared(),
        YearService& years = YearService::shared(),
        Settings& settings = Settings::shared(),
        EditAccess& access = EditAccess::shared(),
        QObject* parent = nullptr);

    const QList<PromotionProposal>& proposals() const { return m_proposals; }
    void setProposals(const QList<PromotionProposal>& proposals);
    bool isLoading() const { return m_isLoading; }
    bool isCommitting() const { return m_isCommitting; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    // The screen says here why its commit did not happen.
    void setErrorMessage(const std::optional<QString>& value);
    int archivedExcludedCount() const { return m_archivedExcludedCount; }

    QList<std::pair<PromotionKind, QList<PromotionProposal>>> proposalsByKind() const;
    // Ticked proposals with a target group whose student is not yet enrolled.
    int committableCount() const;

    QCoro::Task<> load(QString sourceYearId, QString targetYearId);
    // The number of enrolments written; a refusal of the edit access and database
    // errors reach the caller, and nothing is written.
    QCoro::Task<int> commit(QString targetYearId);

Q_SIGNALS:
    void proposalsChanged();
    void isLoadingChanged();
    void isCommittingChanged();
    void errorMessageChanged();
    void archivedExcludedCountChanged();

private:
    void setLoading(bool value);
    void setCommitting(bool value);
    void setArchivedExcludedCount(int value);

    QueueSource m_queue;
    ActiveOptions& m_activeOptions;
    YearService& m_years;
    Settings& m_settings;
    EditAccess& m_access;
    QList<PromotionProposal> m_proposals;
    bool m_isLoading = false;
    bool m_isCommitting = false;
    std::optional<QString> m_errorMessage;
    int m_archivedExcludedCount = 0;
};
