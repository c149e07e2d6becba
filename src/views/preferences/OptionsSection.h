#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include <QGroupBox>
#include <QPointer>
#include <QSet>

#include "models/programme/Branch.h"
#include "models/programme/BranchInfo.h"
#include "models/programme/OptionImpact.h"
#include "views/preferences/BranchFormSheet.h"
#include "views/preferences/PreferencesServices.h"

class QFrame;
class QVBoxLayout;

// The options of the institution pane: which options this computer shows (hiding
// one first states what would disappear), and, with the right to change shared
// data, creating, editing, archiving, restoring and deleting options.
class OptionsSection : public QGroupBox
{
    Q_OBJECT

public:
    explicit OptionsSection(const PreferencesServices& services, QWidget* parent = nullptr);

    static QString infoText();
    // The message of the deactivation dialog: the impact's sentence, or the text
    // saying the count failed.
    static QString deactivationMessage(const std::optional<OptionImpact>& impact);

    const std::optional<QSet<int>>& optionsInUse() const { return m_inUse; }
    bool deactivationInFlight() const { return m_inFlight; }
    BranchFormSheet* formSheet() const { return m_form; }

    QCoro::Task<> loadOptionsInUse();
    QCoro::Task<> requestDeactivation(Branch branch);
    QCoro::Task<> deleteOption(BranchInfo option);
    QCoro::Task<> setArchived(BranchInfo option, bool archived);
    // "Ajouter une option…" and "Modifier…": presents a new sheet.
    void openForm(const std::optional<BranchInfo>& editing);
    void askDeletion(const BranchInfo& option);

Q_SIGNALS:
    void actionFailed(const QString& message);
    // The in-use load, a deactivation count or a store operation ended (tests).
    void settled();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    QWidget* row(const BranchInfo& option);
    void showContextMenu(const BranchInfo& option, QWidget* row, const QPoint& at);
    void onToggle(const BranchInfo& option, bool on);
    void dismissDeactivation();
    QCoro::Task<> saveForm(BranchInfo draft, std::optional<int> position, QPointer<BranchFormSheet> sheet);

    PreferencesServices m_services;
    std::optional<QSet<int>> m_inUse;
    std::optional<Branch> m_pendingDeactivation;
    bool m_inFlight = false;
    bool m_shownOnce = false;
    QPointer<BranchFormSheet> m_form;
    QVBoxLayout* m_rows = nullptr;
    QWidget* m_footer = nullptr;
    QFrame* m_infoPopup = nullptr;
};
