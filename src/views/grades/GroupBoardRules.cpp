/*
 * Pure functions for the board: each takes the current state and returns a new value, changing
 * none of its arguments.
 */
#include "views/grades/GroupBoardRules.h"

#include <algorithm>

#include "models/common/FrenchCollation.h"

namespace GroupBoardRules {

bool textLess(const QString& a, const QString& b)
{
    // Compared as whole code points because UTF-16 units would sort characters beyond U+FFFF,
    // stored as surrogates, before those from U+E000 to U+FFFF.
    const QList<uint> left = a.normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> right = b.normalized(QString::NormalizationForm_C).toUcs4();
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
}

QList<Student> sorted(const QList<Student>& students)
{
    QList<Student> result = students;
    FrenchCollation::sortBy(result, [](const Student& s) {
        return QStringList { s.lastName, s.effectiveFirstName() };
    });
    return result;
}

Selection click(const Selection& before, const QString& clicked, const QStringList& list, Modifier modifier)
{
    Selection after = before;
    after.lastClicked = clicked;
    if (modifier == Modifier::Command) {
        // Toggles: remove returns false when the id was absent, and it is then added.
        if (!after.ids.remove(clicked)) {
            after.ids.insert(clicked);
        }
        return after;
    }
    // Adds the range to what is selected: in A, B, C, D, after a click on B, Shift on D adds B, C
    // and D. Without an earlier click found in this list, it acts as a plain click.
    if (modifier == Modifier::Shift && before.lastClicked) {
        const qsizetype anchor = list.indexOf(*before.lastClicked);
        const qsizetype target = list.indexOf(clicked);
        if (anchor >= 0 && target >= 0) {
            for (qsizetype i = std::min(anchor, target); i <= std::max(anchor, target); ++i) {
                after.ids.insert(list.at(i));
            }
            return after;
        }
    }
    // Clicking the only selected card clears it; with A and B selected, clicking A leaves A.
    if (before.ids.size() == 1 && before.ids.contains(clicked)) {
        after.ids.clear();
    } else {
        after.ids = { clicked };
    }
    return after;
}

QString dragPayload(const QString& dragged, const QSet<QString>& selection)
{
    if (!selection.contains(dragged)) {
        return dragged;
    }
    QStringList ids(selection.begin(), selection.end());
    // A QSet has no fixed order, so sorting keeps the payload the same for the same selection.
    std::sort(ids.begin(), ids.end(), textLess);
    return ids.join(QLatin1Char(','));
}

QStringList droppedIds(const QStringList& items, const QSet<QString>& studentIds)
{
    QStringList ids;
    for (const QString& item : items) {
        for (const QString& piece : item.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            if (studentIds.contains(piece)) {
                ids.append(piece);
            }
        }
    }
    return ids;
}

} // namespace GroupBoardRules
