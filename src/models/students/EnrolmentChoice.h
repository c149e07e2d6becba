#pragma once

#include <optional>

#include <QList>
#include <QString>

#include "models/programme/AcademicYear.h"
#include "models/programme/ClassGroup.h"
#include "models/programme/ClassGroupRules.h"

// The choices of the enrolment sheet: which typed label names a year that exists,
// and which class groups the group picker offers.
namespace EnrolmentChoice {

// The typed label without the spaces and tabs at its ends (line breaks stay).
QString trimmedLabel(const QString& typed);

// The first year, in list order, whose label in lower case equals the trimmed text
// in lower case; an empty text matches nothing. Stored labels are compared as stored.
std::optional<AcademicYear> matchingYear(const QList<AcademicYear>& years, const QString& typed);

// The groups offered for the counts and the annual-path flag. The group of the
// enrolment the student already has in the year is always among them, in its place
// in class-group order, so that keeping it never needs a new choice.
QList<ClassGroup> offeredGroups(const LevelCounts& counts, bool hasPAE, const std::optional<ClassGroup>& existing);

// `group` when it is offered, else none.
std::optional<ClassGroup> kept(const std::optional<ClassGroup>& group, const QList<ClassGroup>& offered);

} // namespace EnrolmentChoice
