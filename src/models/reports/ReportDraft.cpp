/*
 * Turns a saved report into an editable draft and back, and checks the draft before it is saved.
 * The year lives in two places, the list of conditions and the report's own year id: loading adds
 * the stored year as a condition when the list has none on the year, and saving derives the stored
 * id from the conditions again. Validity rests on the name and on the same list of incomplete
 * conditions that callers can ask for. Contradictions between periods and years are reported
 * separately and do not make a draft invalid.
 */
#include "models/reports/ReportDraft.h"

#include <algorithm>

#include "platform/DateTexts.h"
#include "platform/Uuid.h"

namespace {

// Sets only the value and keeps the operator that makeDefault chose. This matters because
// storedYearId reads back only conditions whose operator is Is.
ReportCriterion yearCondition(const QString& yearId)
{
    ReportCriterion c = ReportCriterion::makeDefault(CriterionAttribute::Year);
    c.value = CriterionValue::yearId(yearId);
    return c;
}

bool isIncomplete(const CriterionValue& value)
{
    using Tag = CriterionValue::Tag;
    // Branches and numbers have no empty state to detect, so they count as chosen whatever they
    // hold. Every kind not listed falls to the default, where an empty text means nothing was
    // picked.
    switch (value.tag()) {
    case Tag::BranchId:
    case Tag::Number:
        return false;
    case Tag::DateRange:
        // The bounds are compared as text, which matches calendar order only while both are
        // written year first with padded months and days. Equal bounds are accepted as a range of
        // one day.
        return value.from().isEmpty() || value.to().isEmpty() || value.to() < value.from();
    default:
        return value.text().isEmpty();
    }
}

QString yearLabel(const QList<AcademicYear>& years, const QString& id)
{
    for (const AcademicYear& y : years) {
        if (y.id == id) {
            return y.label;
        }
    }
    // Keeps the sentences of periodProblems readable when the year is not in the list.
    return QStringLiteral("?");
}

} // namespace

ReportDraft ReportDraft::makeNew(const std::optional<QString>& yearId)
{
    ReportDraft draft;
    if (yearId && !yearId->isEmpty()) {
        draft.criteria.append(yearCondition(*yearId));
    }
    return draft;
}

ReportDraft ReportDraft::from(const Report& report)
{
    ReportDraft draft;
    draft.id = report.id;
    draft.name = report.name;
    draft.criteria = report.criteria();
    // A year condition with any operator counts, so a report that only excludes a year does not
    // gain a second condition from its stored id.
    const bool hasYear = std::any_of(draft.criteria.begin(), draft.criteria.end(), [](const ReportCriterion& c) {
        return c.attribute == CriterionAttribute::Year;
    });
    if (!report.yearId.isEmpty() && !hasYear) {
        draft.criteria.prepend(yearCondition(report.yearId));
    }
    draft.metricType = report.metricType;
    draft.metricParams = report.metricParams();
    draft.hasTopN = report.topN.has_value();
    // Without a saved limit the number falls back to the field's default, while hasTopN stays
    // false so that toReport writes no limit.
    draft.topN = report.topN.value_or(10);
    draft.topOrder = report.topOrder;
    return draft;
}

void ReportDraft::assignId()
{
    if (!id) {
        id = Uuid::generate();
    }
}

Report ReportDraft::toReport() const
{
    return toReport(DateTexts::isoNow());
}

Report ReportDraft::toReport(const QString& createdAt) const
{
    Report report;
    // The draft is const here, so a generated id is not kept in it: two calls on a draft without
    // an id give reports with two different ids.
    report.id = id.value_or(Uuid::generate());
    report.name = name;
    report.yearId = storedYearId(criteria);
    report.criteriaJSON = ReportCriteriaJson::encode(criteria);
    report.metricType = metricType;
    report.metricParamsJSON = metricParams.encode();
    report.topN = hasTopN ? std::optional<int>(topN) : std::nullopt;
    report.topOrder = topOrder;
    report.createdAt = createdAt;
    return report;
}

QString ReportDraft::storedYearId(const QList<ReportCriterion>& criteria)
{
    for (const ReportCriterion& c : criteria) {
        // The search stops at the first match even if its value is of another kind, which yields
        // an empty id. ReportFragments::enrollmentYearId picks its year by the same rule; keep
        // both in step, or the teacher conditions, which use the stored year, and the enrolment
        // join would follow different years.
        if (c.attribute == CriterionAttribute::Year && c.op == CriterionOperator::Is) {
            return c.value.textOf(CriterionValue::Tag::YearId).value_or(QString());
        }
    }
    return {};
}

bool ReportDraft::isValid() const
{
    // Only spaces and tabs are stripped. For a name of two spaces, start reaches 2, the second
    // loop does not run, and mid(2, 0) gives an empty text.
    const QString trimmed = [this]() {
        qsizetype start = 0;
        qsizetype end = name.size();
        const auto blank = [](QChar ch) { return ch == QLatin1Char(' ') || ch == QLatin1Char('\t'); };
        while (start < end && blank(name.at(start))) {
            ++start;
        }
        while (end > start && blank(name.at(end - 1))) {
            --end;
        }
        return name.mid(start, end - start);
    }();
    return !trimmed.isEmpty() && incompleteCriteria().isEmpty();
}

QList<ReportCriterion> ReportDraft::incompleteCriteria() const
{
    QList<ReportCriterion> out;
    for (const ReportCriterion& c : criteria) {
        if (isIncomplete(c.value)) {
            out.append(c);
        }
    }
    return out;
}

QStringList ReportDraft::periodProblems(const QList<AcademicPeriod>& periods, const QList<AcademicYear>& years) const
{
    QStringList problems;
    for (const ReportCriterion& c : criteria) {
        if (c.attribute != CriterionAttribute::Period) {
            continue;
        }
        const std::optional<QString> periodId = c.value.textOf(CriterionValue::Tag::PeriodId);
        // A period not chosen yet is left to incompleteCriteria, so it is not reported twice.
        if (!periodId || periodId->isEmpty()) {
            continue;
        }
        const auto period
            = std::find_if(periods.begin(), periods.end(), [&](const AcademicPeriod& p) { return p.id == *periodId; });
        if (period == periods.end()) {
            problems.append(QStringLiteral("La période choisie a été supprimée"));
            continue;
        }
        const QString periodLabel = enumText(period->type) + QLatin1Char(' ') + yearLabel(years, period->yearId);
        // Each period is checked against every year condition, so one period can add several
        // sentences. For a period of year A, "year is B" gives the first sentence and "year is not
        // A" the second; "year is A" and "year is not B" agree with it and add nothing.
        for (const ReportCriterion& y : criteria) {
            if (y.attribute != CriterionAttribute::Year) {
                continue;
            }
            const std::optional<QString> yearId = y.value.textOf(CriterionValue::Tag::YearId);
            if (!yearId || yearId->isEmpty()) {
                continue;
            }
            const QString label = yearLabel(years, *yearId);
            if (y.op == CriterionOperator::Is && *yearId != period->yearId) {
                problems.append(periodLabel + QStringLiteral(" n'appartient pas à ") + label);
            } else if (y.op == CriterionOperator::IsNot && *yearId == period->yearId) {
                problems.append(periodLabel + QStringLiteral(" appartient à ") + label
                    + QStringLiteral(", exclue par une autre condition"));
            }
        }
    }
    return problems;
}
