// Any bytes as the conditions and the metric parameters of a stored report definition
// (a restored backup or a synchronised row can hold anything): decoding never crashes,
// a decoded list writes back to a text that decodes to the same list, and the engine
// runs whatever decodes against a small school without failing.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include <QTemporaryDir>

#include "FuzzSchool.h"
#include "db/Database.h"
#include "models/common/EnumCases.h"
#include "models/reports/ReportEngine.h"

namespace {

// A school of one year with its period, a course, an evaluation and a graded student.
DatabaseQueue& school()
{
    static QTemporaryDir dir;
    static std::shared_ptr<DatabaseQueue> queue = FuzzSchool::migrated(dir,
        {
            "INSERT INTO academic_years (id, label, is_active) VALUES ('y1', '2025-2026', 1)",
            "INSERT INTO academic_periods (id, year_id, name, type, start_date, end_date) VALUES "
            "('p1', 'y1', 'Q1', 'Q1', '2025-09-01', '2026-01-31')",
            "INSERT INTO courses (id, created_in_year_id, name, code) VALUES ('c1', 'y1', 'Chimie', 'CHI1')",
            "INSERT INTO evaluations (id, course_id, name, eval_type, date) VALUES ('e1', 'c1', 'E', "
            "'formal', '2025-10-01')",
            "INSERT INTO students (id, internal_code, last_name, first_name, created_at, branch) VALUES "
            "('s1', 'S1', 'Durand', 'Léa', '2025-09-01T08:00:00Z', 1)",
            "INSERT INTO student_enrollments (id, student_id, year_id, class_group) VALUES ('n1', 's1', "
            "'y1', 'BAC1A')",
            "INSERT INTO grades (id, evaluation_id, student_id, score, graded_at) VALUES ('g1', 'e1', "
            "'s1', 12, '2025-10-02T08:00:00Z')",
        });
    return *queue;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static char name[] = "fuzz_report_definition";
    FuzzSchool::ensureApplication(name);

    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    Report report;
    report.criteriaJSON = text;
    report.metricParamsJSON = text;
    const std::optional<QList<ReportCriterion>> criteria = ReportCriteriaJson::decode(text);
    if (criteria) {
        if (ReportCriteriaJson::decode(ReportCriteriaJson::encode(*criteria)) != criteria) {
            std::abort();
        }
        if (report.criteria() != *criteria) {
            std::abort();
        }
    } else if (!report.criteria().isEmpty() || !report.isDamaged()) {
        std::abort();
    }
    (void)report.metricParams();
    for (const ReportMetricType metric : allCases<ReportMetricType>()) {
        report.metricType = metric;
        school().readBlocking([&report](Database& db) { MetricRegistry::run(report, OptionFilter(), db); });
    }
    return 0;
}
