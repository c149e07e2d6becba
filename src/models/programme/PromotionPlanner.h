#pragma once

#include <optional>

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include "models/programme/ClassGroup.h"
#include "models/programme/ClassGroupRules.h"
#include "models/students/StudentEnrollment.h"

// What a proposal of the end-of-year promotion is, in the order of the screen's sections.
enum class PromotionKind {
    Promotion,
    RepeatYear,
    Graduation,
    DeferredSecondSession,
    NotDeliberated,
    MissingGroup,
    Dropped,
};

size_t qHash(PromotionKind kind, size_t seed = 0) noexcept;

namespace PromotionKinds {
const QList<PromotionKind>& all();
// "Promotions", "Redoublants", "Diplômés", ...
QString sectionTitle(PromotionKind kind);
} // namespace PromotionKinds

// One enrolment of the source year.
struct PromotionInput
{
    QString enrollmentId;
    QString studentId;
    QString displayName;
    std::optional<ClassGroup> group;
    EnrollmentOutcome outcome = EnrollmentOutcome::Pending;
    std::optional<int> branch;
};

// One proposed enrolment for the target year; only `targetGroup` and `isSelected`
// change after planning.
struct PromotionProposal
{
    QString id; // the source enrolment id
    QString studentId;
    QString displayName;
    std::optional<ClassGroup> sourceGroup;
    std::optional<ClassGroup> targetGroup;
    PromotionKind kind = PromotionKind::NotDeliberated;
    bool needsGroupChoice = false;
    QList<ClassGroup> targetChoices;
    bool isSelected = false;
    bool alreadyEnrolled = false;
};

namespace PromotionPlanner {

// One proposal per input, in input order. `targetCountsByBranch`: option number ->
// level -> number of class groups in the target year.
QList<PromotionProposal> plan(const QList<PromotionInput>& inputs,
    const QSet<QString>& existingTargetStudentIds,
    const QHash<int, LevelCounts>& targetCountsByBranch);

} // namespace PromotionPlanner
