/*
 * Turns the enrolments of one year into proposals for the next. The outcome and the source group
 * decide the kind of proposal and, for promotions and repeated years, a target level; the group
 * count of that level then settles whether the group is fixed or has to be chosen. Nothing is
 * stored here: the caller receives plain values in input order.
 */
#include "models/programme/PromotionPlanner.h"

#include <QHashFunctions>

size_t qHash(PromotionKind kind, size_t seed) noexcept
{
    // The cast to int selects Qt's integer overload; passing the enum itself would call this
    // function again.
    return ::qHash(int(kind), seed);
}

namespace PromotionKinds {

const QList<PromotionKind>& all()
{
    // Same order as the enum, which is the order of the screen's sections.
    static const QList<PromotionKind> kinds { PromotionKind::Promotion,
        PromotionKind::RepeatYear,
        PromotionKind::Graduation,
        PromotionKind::DeferredSecondSession,
        PromotionKind::NotDeliberated,
        PromotionKind::MissingGroup,
        PromotionKind::Dropped };
    return kinds;
}

QString sectionTitle(PromotionKind kind)
{
    switch (kind) {
    case PromotionKind::Promotion:
        return QStringLiteral("Promotions");
    case PromotionKind::RepeatYear:
        return QStringLiteral("Redoublants");
    case PromotionKind::Graduation:
        return QStringLiteral("Diplômés");
    case PromotionKind::DeferredSecondSession:
        return QStringLiteral("En attente — seconde session");
    case PromotionKind::NotDeliberated:
        return QStringLiteral("Non délibéré");
    case PromotionKind::MissingGroup:
        return QStringLiteral("Groupe manquant");
    case PromotionKind::Dropped:
        return QStringLiteral("Abandons");
    }
    return {};
}

} // namespace PromotionKinds

namespace PromotionPlanner {

namespace {

// Takes the option's count for the level if one is recorded. Otherwise level 1 counts as two
// groups and the other levels as one.
int targetCount(const PromotionInput& input, StudyLevel level, const QHash<int, LevelCounts>& counts)
{
    if (input.branch) {
        const auto it = counts.constFind(*input.branch);
        // The contains test matters because value() would return 0 for a missing level, which the
        // planner would take as not split instead of using the default.
        if (it != counts.constEnd() && !it->isEmpty() && it->contains(level)) {
            return it->value(level);
        }
    }
    return level == StudyLevel::Bac1 ? 2 : 1;
}

} // namespace

QList<PromotionProposal> plan(const QList<PromotionInput>& inputs,
    const QSet<QString>& existingTargetStudentIds,
    const QHash<int, LevelCounts>& targetCountsByBranch)
{
    QList<PromotionProposal> out;
    for (const PromotionInput& input : inputs) {
        PromotionProposal p;
        p.id = input.enrollmentId;
        p.studentId = input.studentId;
        p.displayName = input.displayName;
        p.sourceGroup = input.group;
        p.alreadyEnrolled = existingTargetStudentIds.contains(input.studentId);

        // Stays empty for outcomes that lead to no new enrolment, graduation included, and the
        // group step below is then skipped.
        std::optional<StudyLevel> target;
        switch (input.outcome) {
        case EnrollmentOutcome::Pending:
            p.kind = PromotionKind::NotDeliberated;
            break;
        case EnrollmentOutcome::Deferred:
            p.kind = PromotionKind::DeferredSecondSession;
            break;
        case EnrollmentOutcome::Dropped:
            p.kind = PromotionKind::Dropped;
            break;
        case EnrollmentOutcome::Passed:
        case EnrollmentOutcome::Failed:
            // Checked before the group's level is read. A missing group matters only for passed
            // and failed students, as the other outcomes never look at it.
            if (!input.group) {
                p.kind = PromotionKind::MissingGroup;
            } else if (input.outcome == EnrollmentOutcome::Failed) {
                p.kind = PromotionKind::RepeatYear;
                target = input.group->level();
            } else if (input.group->level() == StudyLevel::Bac3) {
                p.kind = PromotionKind::Graduation;
            } else {
                p.kind = PromotionKind::Promotion;
                target = input.group->level() == StudyLevel::Bac1 ? StudyLevel::Bac2 : StudyLevel::Bac3;
            }
            break;
        }

        if (target) {
            const int n = targetCount(input, *target, targetCountsByBranch);
            if (n <= 1) {
                p.targetGroup = ClassGroup(*target);
            } else {
                // A student promoted from BAC1A into a level 2 with two groups gets the choices
                // BAC2A and BAC2B and no target group yet.
                p.targetChoices = ClassGroup::groups(*target, n);
                // A repeating student keeps the same group if it still exists: with two groups
                // BAC1B is preset, while BAC1C or a bare BAC1 leaves the target empty.
                if (p.kind == PromotionKind::RepeatYear) {
                    for (const ClassGroup& choice : p.targetChoices) {
                        if (choice.rawValue() == input.group->rawValue()) {
                            p.targetGroup = choice;
                        }
                    }
                }
            }
        }
        // Stays true for a repeating student whose group was preset, so the choice can still be
        // changed.
        p.needsGroupChoice = !p.targetChoices.isEmpty();
        // Only promotions start selected, even when their group is still to be chosen; a student
        // already enrolled in the target year doesn't.
        p.isSelected = p.kind == PromotionKind::Promotion && !p.alreadyEnrolled;
        out.append(p);
    }
    return out;
}

} // namespace PromotionPlanner
