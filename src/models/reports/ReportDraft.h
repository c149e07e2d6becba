#pragma once

#include <optional>

#include <QList>
#include <QString>
#include <QStringList>

#include "models/programme/AcademicPeriod.h"
#include "models/programme/AcademicYear.h"
#include "models/reports/Report.h"

// The editable form of a report definition: typed conditions and parameters instead
// of their JSON texts.
struct ReportDraft
{
    std::optional<QString> id; // none for a new report
    QString name;
    QList<ReportCriterion> criteria;
    ReportMetricType metricType = ReportMetricType::AverageScore;
    ReportMetricParams metricParams;
    bool hasTopN = false;
    int topN = 10; // kept while the limit is off
    TopOrder topOrder = TopOrder::Best;

    // A new report; with a year id that is not empty it starts with the condition
    // "year is that year".
    static ReportDraft makeNew(const std::optional<QString>& yearId);
    // The draft that edits a saved report.
    static ReportDraft from(const Report& report);

    // The report to save. A new report gets its id here, once: call it once per save
    // sequence, or give the id to the draft first (`assignId`) so that a second press
    // saves the same report again.
    Report toReport() const;
    // Gives a new report its lower-case UUID, once; later calls change nothing.
    void assignId();
    // The same as toReport with the instant of the save given ("…T…Z").
    Report toReport(const QString& createdAt) const;

    // A name that is not blank and no incomplete condition.
    bool isValid() const;
    // The conditions whose value is not chosen yet, in order.
    QList<ReportCriterion> incompleteCriteria() const;
    // French sentences about period conditions that contradict year conditions.
    QStringList periodProblems(const QList<AcademicPeriod>& periods, const QList<AcademicYear>& years) const;

    // The year id a definition stores: the year of the first "year is" condition when it
    // carries a year id, else "".
    static QString storedYearId(const QList<ReportCriterion>& criteria);

    bool operator==(const ReportDraft& other) const = default;
};
