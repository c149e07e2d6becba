#pragma once

#include <optional>

#include <QList>
#include <QObject>
#include <QSet>

#include "models/programme/Branch.h"
#include "models/programme/OptionFilter.h"
#include "platform/Settings.h"

// The options shown on this computer, kept in the user settings: one Boolean per
// option and the list of option numbers already seen. An empty set shows every
// option. Hiding only changes what the lists show; no data is touched.
class ActiveOptions : public QObject
{
    Q_OBJECT

public:
    static ActiveOptions& shared();

    explicit ActiveOptions(Settings& settings = Settings::shared(), QObject* parent = nullptr);

    static QString activeKey(int number); // "preferences.branch.<n>.active"
    static QString knownKey(); // "preferences.branch.known"

    const QSet<Branch>& branches() const { return m_branches; }
    OptionFilter filter() const;
    // The filter after hiding `branch`; none when nothing would be left.
    std::optional<OptionFilter> filter(const Branch& hiding) const;

    void reloadFromDefaults();
    // Reconciles with a freshly loaded catalogue (numbers in catalogue order).
    void applyCatalog(const QList<int>& numbers);
    void setActive(const Branch& branch, bool active);

    QList<Branch> offered(const std::optional<Branch>& including = std::nullopt) const;
    QList<Branch> filterChoices(const std::optional<Branch>& including = std::nullopt) const;
    Branch defaultOffered() const;
    bool isLastShown(const Branch& branch) const;
    void hide(const Branch& branch);

Q_SIGNALS:
    void branchesChanged();

private:
    static QList<int> allRaw();
    QSet<int> effectiveShown() const;
    void assign(const QSet<Branch>& branches);

    Settings& m_settings;
    QSet<Branch> m_branches;
};
