/*
 * Explains, for each report line the main window cannot open, the likeliest cause in French. A
 * table name and id first become a ReportTarget through target(), and reasons() then hands a list
 * of targets to one queued database read, where compute() settles them one at a time. For each
 * target it finds whether the record exists and which academic year it belongs to, compares that
 * year with the one on screen, and picks the first reason that fits. The reasons come back keyed
 * by target, so a caller looks up its own line.
 */
#include "services/sync/SyncReportReach.h"

#include "db/Database.h"
#include "models/programme/AcademicYear.h"

// Inverse of the map in target(): a kind added to one has to be added to the other. The name
// returned also goes into the SQL text built by compute().
QString ReportTarget::table() const
{
    switch (kind) {
    case Kind::teacher:
        return QStringLiteral("teachers");
    case Kind::course:
        return QStringLiteral("courses");
    case Kind::unit:
        return QStringLiteral("teaching_units");
    case Kind::student:
        return QStringLiteral("students");
    case Kind::session:
        return QStringLiteral("attendance_sessions");
    case Kind::evaluation:
        return QStringLiteral("evaluations");
    case Kind::jurySession:
        return QStringLiteral("jury_sessions");
    }
    return {};
}

std::optional<ReportTarget> SyncReportRules::target(const QString& table, const QString& id)
{
    // Filled on the first call and shared by later ones.
    static const QHash<QString, ReportTarget::Kind> kinds = {
        { QStringLiteral("teachers"), ReportTarget::Kind::teacher },
        { QStringLiteral("courses"), ReportTarget::Kind::course },
        { QStringLiteral("teaching_units"), ReportTarget::Kind::unit },
        { QStringLiteral("students"), ReportTarget::Kind::student },
        { QStringLiteral("attendance_sessions"), ReportTarget::Kind::session },
        { QStringLiteral("evaluations"), ReportTarget::Kind::evaluation },
        { QStringLiteral("jury_sessions"), ReportTarget::Kind::jurySession },
    };
    const auto found = kinds.constFind(table);
    if (found == kinds.constEnd()) {
        return std::nullopt;
    }
    return ReportTarget { found.value(), id };
}

namespace {

// Stores one reason per distinct target; a target listed twice is computed twice and overwrites
// its own entry.
QHash<ReportTarget, QString> compute(Database& db, const QList<ReportTarget>& targets, const QString& yearOnScreen)
{
    QHash<ReportTarget, QString> out;
    for (const ReportTarget& target : targets) {
        const QString table = target.table();
        bool exists = false;
        std::optional<QString> year;
        switch (target.kind) {
        case ReportTarget::Kind::teacher:
        case ReportTarget::Kind::course:
        case ReportTarget::Kind::unit:
        case ReportTarget::Kind::student:
            // A placeholder can stand for a value but not for a table name, so the name is put
            // into the text and only the id is bound.
            exists = db.fetchValue(
                           QStringLiteral("SELECT EXISTS(SELECT 1 FROM %1 WHERE id = ?)").arg(table), { target.id })
                         .toLongLong()
                != 0;
            // A student may be enrolled in several years. The year on screen wins, otherwise the
            // one whose first period starts latest: with years starting in September 2022 and
            // September 2023 and neither on screen, 2023 is kept. The LEFT JOIN keeps a year
            // without periods, whose empty start date sorts last.
            if (exists && target.kind == ReportTarget::Kind::student) {
                const QVariant found
                    = db.fetchValue(QStringLiteral("SELECT se.year_id FROM student_enrollments se\n"
                                                   "JOIN academic_years y ON y.id = se.year_id\n"
                                                   "LEFT JOIN academic_periods p ON p.year_id = y.id\n"
                                                   "WHERE se.student_id = ?\n"
                                                   "GROUP BY se.year_id\n"
                                                   "ORDER BY se.year_id = ? DESC, MIN(p.start_date) DESC\n"
                                                   "LIMIT 1"),
                        { target.id, yearOnScreen });
                if (found.isValid()) {
                    year = found.toString();
                }
            }
            break;
        case ReportTarget::Kind::session:
        case ReportTarget::Kind::evaluation: {
            const std::optional<Row> row
                = db.fetchOne(QStringLiteral("SELECT date FROM %1 WHERE id = ?").arg(table), { target.id });
            exists = row.has_value();
            // These records store a date and no year, so the year is derived from the date;
            // without a date it stays unknown.
            if (row && row->at(0).isValid()) {
                year = AcademicYear::idContaining(row->at(0).toString(), db);
            }
            break;
        }
        case ReportTarget::Kind::jurySession: {
            const QVariant found
                = db.fetchValue(QStringLiteral("SELECT year_id FROM jury_sessions WHERE id = ?"), { target.id });
            exists = found.isValid();
            if (exists) {
                year = found.toString();
            }
            break;
        }
        }
        std::optional<QString> label;
        // The label is set only for a year other than the one on screen, which lets the choice
        // below read it as "belongs to another year".
        if (year && *year != yearOnScreen) {
            const QVariant value
                = db.fetchValue(QStringLiteral("SELECT label FROM academic_years WHERE id = ?"), { *year });
            if (value.isValid()) {
                label = value.toString();
            }
        }
        QString reason;
        // Existence is tested first because the later reasons all speak of a record that is there.
        if (!exists) {
            reason = QStringLiteral("N'existe plus sur cet ordinateur");
        } else if (target.kind == ReportTarget::Kind::student && !year
            && db.fetchValue(QStringLiteral("SELECT EXISTS(SELECT 1 FROM student_enrollments WHERE student_id = ?)"),
                     { target.id })
                    .toLongLong()
                == 0) {
            reason = QStringLiteral("Aucune inscription, dans aucune année académique");
        } else if (label) {
            reason = QStringLiteral("De l'année ") + *label
                + QStringLiteral(" — choisissez-la dans la barre d'outils pour l'ouvrir");
        } else {
            // Reached by elimination: the record exists and no other year could be named for it.
            reason = QStringLiteral("Option désactivée dans « Options actives » (Préférences › Mon institution)");
        }
        out.insert(target, reason);
    }
    return out;
}

} // namespace

// The parameters are taken by value because the coroutine can still be suspended after the
// caller's own objects are gone.
QCoro::Task<QHash<ReportTarget, QString>> SyncReportReach::reasons(
    QueueSource queue, QList<ReportTarget> targets, QString yearOnScreen)
{
    if (targets.isEmpty()) {
        co_return QHash<ReportTarget, QString>();
    }
    try {
        // The await stays inside the try, since a failure of the read surfaces here. The lambda
        // owns copies of what it uses.
        co_return co_await queue().read(
            [targets, yearOnScreen](Database& db) { return compute(db, targets, yearOnScreen); });
    } catch (...) {
        co_return QHash<ReportTarget, QString>();
    }
}
