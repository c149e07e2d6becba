/*
 * Keeps the options in memory in two forms, a sorted list and a table by number, both replaced
 * together by `store`. Readers lock, copy and release, while `store` leaves the locking to its
 * caller. The remaining functions are static and work only on the rows or texts they are given:
 * they sort rows, normalise and check a form's label and code, and pick the next number.
 */
#include "models/programme/BranchCatalog.h"

#include <algorithm>
#include <limits>

#include "models/common/SingleLineText.h"
#include "models/common/TextRules.h"

namespace {

// The number also serves as sort order and as the last digit of the id, so it must be a single
// digit for the id to keep its length.
BranchInfo builtIn(int number, const char* label, const char* code, const char* color)
{
    return BranchInfo {
        QStringLiteral("00000000-0000-4000-8000-00000000000%1").arg(number),
        number,
        QString::fromUtf8(label),
        QString::fromLatin1(code),
        QString::fromLatin1(color),
        number,
        std::nullopt,
    };
}

} // namespace

const QList<BranchInfo>& BranchCatalog::launchValues()
{
    static const QList<BranchInfo> rows {
        builtIn(1, "Création d'Intérieurs", "CI", "#8C45D1"),
        builtIn(2, "Graphisme", "GR", "#1A66E6"),
        builtIn(3, "Photo/Vidéo", "PH", "#129970"),
        builtIn(4, "Publicité", "PB", "#C76114"),
        builtIn(5, "Stylisme de Vêtement", "SV", "#D93380"),
        builtIn(6, "Stylisme de l'Objet", "SO", "#5E852E"),
    };
    return rows;
}

BranchCatalog& BranchCatalog::current()
{
    // Initialisation of a local static runs once even when several threads arrive together. The
    // instance is never deleted, so it stays usable while other statics are destroyed at exit.
    static BranchCatalog* instance = []() {
        auto* c = new BranchCatalog();
        c->store(launchValues()); // not yet visible to any other thread
        return c;
    }();
    return *instance;
}

BranchInfo BranchCatalog::info(int number) const
{
    std::optional<BranchInfo> found;
    {
        QMutexLocker locker(&m_lock);
        const auto it = m_byNumber.constFind(number);
        if (it != m_byNumber.constEnd()) {
            found = *it;
        }
    }
    if (found) {
        return *found;
    }
    // Built after the lock is released. The largest int as sort order places an unknown number
    // after the known ones.
    return BranchInfo {
        QString(),
        number,
        QStringLiteral("Option %1").arg(number),
        QStringLiteral("?%1").arg(number),
        QStringLiteral("#8E8E93"),
        std::numeric_limits<int>::max(),
        std::nullopt,
    };
}

QList<BranchInfo> BranchCatalog::sorted() const
{
    QMutexLocker locker(&m_lock);
    return m_sorted;
}

QList<BranchInfo> BranchCatalog::offered() const
{
    QList<BranchInfo> out;
    // `sorted()` takes the lock itself. The mutex is not recursive, so locking here too, or
    // calling this while holding `lock()`, would deadlock.
    for (const BranchInfo& info : sorted()) {
        if (!info.isArchived()) {
            out.append(info);
        }
    }
    return out;
}

QList<BranchInfo> BranchCatalog::inCatalogOrder(const QList<BranchInfo>& rows)
{
    QList<BranchInfo> out = rows;
    std::stable_sort(out.begin(), out.end(), [](const BranchInfo& x, const BranchInfo& y) {
        if (x.sortOrder != y.sortOrder) {
            return x.sortOrder < y.sortOrder;
        }
        return x.number < y.number;
    });
    return out;
}

// A reader must not see the new list beside the old table, so one lock has to cover the whole call
// on a shared instance.
void BranchCatalog::store(const QList<BranchInfo>& rows)
{
    m_sorted = inCatalogOrder(rows);
    m_byNumber.clear();
    // Walks the rows in the order given, not the sorted one, so the first of two rows with the
    // same number is the one found by number. The sorted list keeps both.
    for (const BranchInfo& row : rows) {
        if (!m_byNumber.contains(row.number)) {
            m_byNumber.insert(row.number, row);
        }
    }
}

QString BranchCatalog::normalizedLabel(const QString& text)
{
    // Controls go first, so that any spaces they leave behind are then collapsed.
    return SingleLineText::withoutControls(text).simplified();
}

QString BranchCatalog::normalizedCode(const QString& code)
{
    return code.trimmed().toUpper();
}

// Rules run in a fixed order and the first one broken gives the message. `number` is the option
// being edited, whose own row in `among` is skipped so that it can keep its name and code.
// Archived rows in `among` still block theirs.
std::optional<QString> BranchCatalog::validate(
    const QString& label, const QString& code, int number, const QList<BranchInfo>& among)
{
    // Characters that reverse the reading direction are refused; the length has its own rule below.
    if (const auto refused = SingleLineText::refusal(label, QStringLiteral("Nom"), std::numeric_limits<int>::max())) {
        return refused;
    }
    const QString name = normalizedLabel(label);
    if (name.isEmpty()) {
        return QStringLiteral("Le nom est obligatoire.");
    }
    // Counts characters as a reader sees them: an "é" stored as a letter plus an accent is one.
    if (TextRules::graphemeCount(name) > 100) {
        return QStringLiteral("Le nom est trop long (100 caractères au plus).");
    }
    const QString upper = normalizedCode(code);
    static const QString allowed = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    // Checked after upper-casing, so "gr" passes as "GR", while "É" is refused because only A to Z
    // and digits are allowed.
    const bool codeOk = !upper.isEmpty() && upper.size() <= 4
        && std::all_of(upper.begin(), upper.end(), [](QChar c) { return allowed.contains(c); });
    if (!codeOk) {
        return QStringLiteral("Le code doit compter 1 à 4 lettres ou chiffres.");
    }
    const QString lowerName = name.toLower();
    for (const BranchInfo& other : among) {
        // Both names are normalised and lower-cased, so " graphisme " clashes with "Graphisme".
        if (other.number != number && normalizedLabel(other.label).toLower() == lowerName) {
            return QStringLiteral("Une autre option porte déjà ce nom.");
        }
    }
    for (const BranchInfo& other : among) {
        if (other.number != number && other.code.toUpper() == upper) {
            return QStringLiteral("Une autre option porte déjà ce code.");
        }
    }
    return std::nullopt;
}

// Gaps are not filled: numbers 1, 2 and 6 give 7.
int BranchCatalog::nextNumber(const QList<BranchInfo>& among)
{
    int largest = 0;
    for (const BranchInfo& row : among) {
        largest = std::max(largest, row.number);
    }
    return largest + 1;
}
