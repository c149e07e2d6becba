/*
 * Holds the shown options in memory and mirrors them in the settings, one Boolean per option. An
 * empty set means no choice was made, and `effectiveShown` turns it into the whole list of options
 * before anything is hidden, offered or compared. Stored choices are read just for the numbers
 * `Branch::allCases` gives, so the catalogue has to be filled before `applyCatalog` runs.
 */
#include "services/programme/ActiveOptions.h"

#include <algorithm>

#include "models/programme/BranchCatalog.h"

ActiveOptions& ActiveOptions::shared()
{
    static ActiveOptions* instance = new ActiveOptions();
    return *instance;
}

ActiveOptions::ActiveOptions(Settings& settings, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
{
    reloadFromDefaults();
}

QString ActiveOptions::activeKey(int number)
{
    return QStringLiteral("preferences.branch.%1.active").arg(number);
}

QString ActiveOptions::knownKey()
{
    return QStringLiteral("preferences.branch.known");
}

QList<int> ActiveOptions::allRaw()
{
    QList<int> out;
    for (const Branch& b : Branch::allCases()) {
        out.append(b.number);
    }
    return out;
}

// With options 1, 2 and 3, an empty set gives {1, 2, 3} and a set of {2} gives {2}.
QSet<int> ActiveOptions::effectiveShown() const
{
    if (m_branches.isEmpty()) {
        const QList<int> all = allRaw();
        return QSet<int>(all.begin(), all.end());
    }
    QSet<int> out;
    for (const Branch& b : m_branches) {
        out.insert(b.number);
    }
    return out;
}

// Passes the set on as it is, even empty; a reader must take an empty filter as "no restriction",
// as `PromotionViewModel::load` does.
OptionFilter ActiveOptions::filter() const
{
    QSet<int> numbers;
    for (const Branch& b : m_branches) {
        numbers.insert(b.number);
    }
    return OptionFilter(numbers);
}

// Hiding 2 from an empty set over 1, 2 and 3 gives {1, 3}. Hiding the last one gives no filter,
// since an empty one would show everything again.
std::optional<OptionFilter> ActiveOptions::filter(const Branch& hiding) const
{
    QSet<int> remaining = effectiveShown();
    remaining.remove(hiding.number);
    if (remaining.isEmpty()) {
        return std::nullopt;
    }
    return OptionFilter(remaining);
}

void ActiveOptions::assign(const QSet<Branch>& branches)
{
    if (branches == m_branches) {
        return;
    }
    m_branches = branches;
    Q_EMIT branchesChanged();
}

void ActiveOptions::reloadFromDefaults()
{
    QSet<Branch> kept;
    for (int n : allRaw()) {
        // A key never written counts as not active, so a fresh computer ends with the empty set.
        if (m_settings.boolValue(activeKey(n), false)) {
            kept.insert(Branch { n });
        }
    }
    assign(kept);
}

void ActiveOptions::applyCatalog(const QList<int>& numbers)
{
    reloadFromDefaults();
    const auto known = m_settings.intListValue(knownKey());
    // With 1 and 2 known, 1 active and a catalogue of 1, 2 and 3, option 3 becomes active and 2
    // stays hidden. An empty set is left alone, because activating one option would hide the
    // others.
    if (known && !m_branches.isEmpty()) {
        for (int n : numbers) {
            if (!known->contains(qint64(n))) {
                setActive(Branch { n }, true);
            }
        }
    }
    QList<qint64> sorted;
    for (int n : numbers) {
        sorted.append(n);
    }
    std::sort(sorted.begin(), sorted.end());
    m_settings.setIntList(knownKey(), sorted);
}

// Changes one flag without the empty-set rule: switching an option off in an empty set still shows
// everything. `hide` handles that case.
void ActiveOptions::setActive(const Branch& branch, bool active)
{
    m_settings.setBool(activeKey(branch.number), active);
    if (active) {
        m_branches.insert(branch);
    } else {
        m_branches.remove(branch);
    }
    Q_EMIT branchesChanged();
}

QList<Branch> ActiveOptions::offered(const std::optional<Branch>& including) const
{
    const QSet<int> shown = effectiveShown();
    QList<Branch> out;
    for (const BranchInfo& info : BranchCatalog::current().sorted()) {
        // `including` stays in the list even when archived or hidden, so a record that already has
        // it can still display it.
        if ((including && including->number == info.number) || (!info.isArchived() && shown.contains(info.number))) {
            out.append(Branch { info.number });
        }
    }
    return out;
}

QList<Branch> ActiveOptions::filterChoices(const std::optional<Branch>& including) const
{
    const QSet<int> shown = effectiveShown();
    QList<Branch> out;
    for (int n : allRaw()) {
        // Archived options are kept here, unlike in `offered`, so older data can still be
        // filtered.
        if (shown.contains(n) || (including && including->number == n)) {
            out.append(Branch { n });
        }
    }
    return out;
}

Branch ActiveOptions::defaultOffered() const
{
    QList<int> candidates;
    for (const BranchInfo& info : BranchCatalog::current().offered()) {
        candidates.append(info.number);
    }
    if (candidates.isEmpty()) {
        return Branch { 1 };
    }
    const QSet<int> shown = effectiveShown();
    QList<int> shownCandidates;
    for (int n : candidates) {
        if (shown.contains(n)) {
            shownCandidates.append(n);
        }
    }
    // With 2, 3 and 5 offered, shown {3, 5} gives 3, while shown {7} falls back to 2. The early
    // return above keeps the pool from being empty.
    const QList<int>& pool = shownCandidates.isEmpty() ? candidates : shownCandidates;
    return Branch { *std::min_element(pool.begin(), pool.end()) };
}

bool ActiveOptions::isLastShown(const Branch& branch) const
{
    QSet<int> shown = effectiveShown();
    if (!shown.contains(branch.number)) {
        return false;
    }
    shown.remove(branch.number);
    return shown.isEmpty();
}

void ActiveOptions::hide(const Branch& branch)
{
    QSet<int> remaining = effectiveShown();
    remaining.remove(branch.number);
    if (remaining.isEmpty()) {
        return;
    }
    // Writes a flag for each option, since an implicit "all" must become explicit: hiding 2 of 1,
    // 2 and 3 stores true, false, true. `remaining` is computed beforehand because `setActive`
    // changes the set during the loop.
    for (int n : allRaw()) {
        setActive(Branch { n }, remaining.contains(n));
    }
}
