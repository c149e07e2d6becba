#include "SchoolGenerator.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <random>

#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>

#include "models/reports/ReportDraft.h"
#include "support/BulkInsert.h"

namespace SchoolGenerator {

Shape Shape::scaled(double scale)
{
    Shape s;
    s.students = int(std::lround(s.students * scale));
    s.courses = std::max(18, int(std::lround(s.courses * scale)));
    s.teachers = std::max(3, int(std::lround(s.teachers * scale)));
    s.notes = int(std::lround(s.notes * scale));
    s.personalStudents = int(std::lround(s.personalStudents * scale));
    // A larger school has more options, each the size of one of the six of a school of
    // scale 1: rosters keep their size and the school grows linearly.
    s.options = std::max(6, int(std::lround(s.options * scale)));
    return s;
}

namespace {

constexpr int yearCount = 3;
constexpr qsizetype maxPersonalRoster = 300;
constexpr qsizetype maxPersonalCourses = 6;
// The codes of the six options every file starts with; the further ones are O7, O8...
QByteArray branchCode(int number)
{
    static const char* const seeded[] = { "CI", "GR", "PH", "PB", "SV", "SO" };
    return number <= 6 ? QByteArray(seeded[number - 1]) : "O" + QByteArray::number(number);
}

QByteArray day(const QDate& date)
{
    return date.toString(Qt::ISODate).toUtf8();
}

QByteArray moment(const QDate& date, const char* time)
{
    return day(date) + 'T' + time + 'Z';
}

// A window of dates inside a period, where teaching and evaluations take place.
struct Window
{
    QDate first;
    QDate last;
    int days() const { return int(first.daysTo(last)); }
};

struct Period
{
    QByteArray id;
    Window window;
};

struct Year
{
    QByteArray id;
    Period q1;
    Period q2;
};

struct StudentRow
{
    QByteArray id;
    int branch = 1;
    double ability = 14.0;
    double absence = 0.04;
    // Per year: the level followed (0: not enrolled), its group and whether the year
    // follows an annual programme of its own.
    int level[yearCount] = { 0, 0, 0 };
    QByteArray group[yearCount];
    bool programme[yearCount] = { false, false, false };
};

struct CourseRow
{
    QByteArray id;
    int branch = 1;
    int level = 1;
    int firstYear = 0;
    // 0: first period, 1: second period, 2: the whole year.
    int span = 2;
    double difficulty = 0.0;
    QList<int> branches;
};

class Generator
{
public:
    Generator(sqlite3* db, const Shape& shape)
        : m_db(db)
        , m_shape(shape)
        , m_random(42)
    {
    }

    void run()
    {
        addOptions();
        addYears();
        addTeachers();
        addUnitsAndCourses();
        addStudents();
        addProgrammes();
        choosePersonalCourses();
        addTeams();
        addEvaluationsAndGrades();
        addAttendance();
        addJuries();
        addNotes();
        addTimetable();
        addReports();
    }

private:
    double uniform() { return std::uniform_real_distribution<double>(0.0, 1.0)(m_random); }
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }
    double normal(double mean, double deviation) { return std::normal_distribution<double>(mean, deviation)(m_random); }

    QList<Window> windowsOf(const CourseRow& course, int y) const
    {
        const Year& year = m_years[y];
        switch (course.span) {
        case 0:
            return { year.q1.window };
        case 1:
            return { year.q2.window };
        default:
            return { year.q1.window, year.q2.window };
        }
    }

    const Period& periodOf(int y, const QDate& date) const
    {
        const Year& year = m_years[y];
        return date < year.q2.window.first.addDays(-5) ? year.q1 : year.q2;
    }

    // Spreads `count` dates evenly over the windows, on weekdays.
    static QList<QDate> spread(const QList<Window>& windows, int count, int weekday)
    {
        int total = 0;
        for (const Window& w : windows) {
            total += w.days();
        }
        QList<QDate> dates;
        for (int k = 0; k < count; ++k) {
            int offset = int((k + 0.5) * total / count);
            for (const Window& w : windows) {
                if (offset <= w.days()) {
                    QDate d = w.first.addDays(offset);
                    while (d.dayOfWeek() != weekday) {
                        d = d.addDays(d.dayOfWeek() < weekday ? 1 : -1);
                    }
                    dates.append(d);
                    break;
                }
                offset -= w.days();
            }
        }
        return dates;
    }

    void addOptions()
    {
        BulkInsert option(m_db,
            "INSERT INTO branches (id, number, label, code, color, sort_order) VALUES (?, ?, ?, ?, '#607080', ?)");
        for (int b = 7; b <= m_shape.options; ++b) {
            option.text(1, BulkInsert::newId())
                .integer(2, b)
                .text(3, QStringLiteral("Option %1").arg(b))
                .text(4, branchCode(b))
                .integer(5, b)
                .run();
        }
    }

    void addYears()
    {
        BulkInsert year(m_db, "INSERT INTO academic_years (id, label, is_active) VALUES (?, ?, ?)");
        BulkInsert period(m_db,
            "INSERT INTO academic_periods (id, year_id, name, type, start_date, end_date, is_active) "
            "VALUES (?, ?, ?, ?, ?, ?, ?)");
        BulkInsert groups(m_db,
            "INSERT INTO year_level_groups (id, year_id, branch, level, group_count) VALUES (?, ?, ?, 'BAC1', 2)");
        for (int y = 0; y < yearCount; ++y) {
            const int start = 2023 + y;
            Year made;
            made.id = BulkInsert::newId();
            const bool active = y == yearCount - 1;
            year.text(1, made.id).text(2, QStringLiteral("%1-%2").arg(start).arg(start + 1)).integer(3, active).run();
            made.q1 = { BulkInsert::newId(), { QDate(start, 9, 20), QDate(start + 1, 1, 25) } };
            made.q2 = { BulkInsert::newId(), { QDate(start + 1, 2, 5), QDate(start + 1, 6, 25) } };
            period.text(1, made.q1.id)
                .text(2, made.id)
                .text(3, QByteArray("Premier quadrimestre"))
                .text(4, QByteArray("Q1"))
                .text(5, day(QDate(start, 9, 14)))
                .text(6, day(QDate(start + 1, 1, 31)))
                .integer(7, active)
                .run();
            period.text(1, made.q2.id)
                .text(2, made.id)
                .text(3, QByteArray("Second quadrimestre"))
                .text(4, QByteArray("Q2"))
                .text(5, day(QDate(start + 1, 2, 1)))
                .text(6, day(QDate(start + 1, 6, 30)))
                .integer(7, active)
                .run();
            for (int b = 1; b <= m_shape.options; ++b) {
                groups.text(1, BulkInsert::newId()).text(2, made.id).integer(3, b).run();
            }
            m_years.append(made);
        }
    }

    void addTeachers()
    {
        static const char* const first[] = { "Anne",
            "Benoît",
            "Claire",
            "David",
            "Élise",
            "François",
            "Gaëlle",
            "Hugo",
            "Isabelle",
            "Julien",
            "Karine",
            "Laurent",
            "Marie",
            "Nicolas",
            "Olivia",
            "Pierre" };
        static const char* const last[] = { "Lambert",
            "Dubois",
            "Peeters",
            "Janssens",
            "Maes",
            "Jacobs",
            "Mertens",
            "Willems",
            "Claes",
            "Goossens",
            "Wouters",
            "De Smet",
            "Dupont",
            "Leroy",
            "Renard",
            "Simon",
            "Lemaire" };
        BulkInsert teacher(m_db, "INSERT INTO teachers (id, first_name, last_name, email) VALUES (?, ?, ?, ?)");
        for (int t = 0; t < m_shape.teachers; ++t) {
            const QByteArray id = BulkInsert::newId();
            const QString lastName = QString::fromUtf8(last[t % 17])
                + (t >= 17 ? QStringLiteral("-%1").arg(QString::fromUtf8(last[(t / 17 + t) % 17])) : QString());
            teacher.text(1, id)
                .text(2, QByteArray(first[t % 16]))
                .text(3, lastName)
                .text(4, QStringLiteral("enseignant%1@ecole.be").arg(t))
                .run();
            m_teachers.append(id);
        }
        // The teacher who uses the computer, beside the others (their courses stay as they were).
        m_personal = BulkInsert::newId();
        teacher.text(1, m_personal)
            .text(2, QByteArray("Sophie"))
            .text(3, QByteArray("Marchal"))
            .text(4, QByteArray(personalTeacherEmail))
            .run();
    }

    void addUnitsAndCourses()
    {
        static const char* const subjects[] = { "Dessin",
            "Histoire de l'art",
            "Atelier",
            "Technologie",
            "Communication",
            "Infographie",
            "Couleur",
            "Matériaux",
            "Anglais",
            "Droit",
            "Gestion de projet",
            "Sémiologie",
            "Typographie",
            "Modélisme" };
        // Four teaching units per option and level.
        QHash<int, QList<QByteArray>> units;
        BulkInsert unit(
            m_db, "INSERT INTO teaching_units (id, code, name, study_level, branch) VALUES (?, ?, ?, ?, ?)");
        for (int b = 1; b <= m_shape.options; ++b) {
            for (int level = 1; level <= 3; ++level) {
                for (int k = 0; k < 4; ++k) {
                    const QByteArray id = BulkInsert::newId();
                    unit.text(1, id)
                        .text(
                            2, QStringLiteral("%1%2UE%3").arg(QString::fromLatin1(branchCode(b))).arg(level).arg(k + 1))
                        .text(3,
                            QStringLiteral("Unité %1 — BAC %2 %3")
                                .arg(k + 1)
                                .arg(level)
                                .arg(QString::fromLatin1(branchCode(b))))
                        .text(4, QStringLiteral("BAC%1").arg(level))
                        .integer(5, b)
                        .run();
                    units[b * 10 + level].append(id);
                }
            }
        }
        BulkInsert course(m_db,
            "INSERT INTO courses (id, created_in_year_id, period_id, name, code, type, ects, teaching_unit_id, "
            "total_hours) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
        BulkInsert branch(m_db, "INSERT INTO course_branches (course_id, branch_id, branch_code) VALUES (?, ?, ?)");
        for (int c = 0; c < m_shape.courses; ++c) {
            CourseRow row;
            row.id = BulkInsert::newId();
            row.branch = c % m_shape.options + 1;
            row.level = (c / m_shape.options) % 3 + 1;
            const int r = below(100);
            row.firstYear = r < 90 ? 0 : (r < 97 ? 1 : 2);
            row.span = c % 4 < 2 ? c % 4 : 2;
            row.difficulty = normal(0.0, 0.8);
            row.branches = { row.branch };
            if (c % 5 == 0) {
                row.branches.append(row.branch % m_shape.options + 1);
            }
            const Year& first = m_years[row.firstYear];
            const int index = c / (m_shape.options * 3);
            course.text(1, row.id).text(2, first.id);
            if (row.span == 0) {
                course.text(3, first.q1.id);
            } else if (row.span == 1) {
                course.text(3, first.q2.id);
            }
            course.text(4, QStringLiteral("%1 %2").arg(QString::fromUtf8(subjects[(c / 3) % 14])).arg(index + 1))
                .text(5,
                    QStringLiteral("%1%2-%3")
                        .arg(QString::fromLatin1(branchCode(row.branch)))
                        .arg(row.level)
                        .arg(index + 1, 3, 10, QLatin1Char('0')))
                .text(6, QByteArray(c % 3 == 0 ? "atelier" : (c % 5 == 1 ? "technique" : "theorique")))
                .integer(7, 1 + c % 6)
                .text(8, units[row.branch * 10 + row.level][index % 4])
                .integer(9, 30 + 15 * (c % 4))
                .run();
            for (int b : row.branches) {
                branch.text(1, row.id).integer(2, b).text(3, branchCode(b)).run();
            }
            m_courses.append(row);
        }
    }

    // Students enter in BAC1 over five intakes (two before the first stored year) and
    // each year pass, repeat or leave; the last year's outcomes are pending.
    void addStudents()
    {
        static const char* const last[] = { "Martin",
            "Dubois",
            "Lambert",
            "Dupont",
            "Peeters",
            "Janssens",
            "Maes",
            "Jacobs",
            "Mertens",
            "Willems",
            "Claes",
            "Goossens",
            "Wouters",
            "De Smet",
            "Leroy",
            "Renard",
            "Simon",
            "Lemaire",
            "Laurent",
            "Michel",
            "Lefebvre",
            "Fontaine",
            "Mercier",
            "Girard",
            "Bonnet",
            "François",
            "Legrand",
            "Garnier",
            "Faure",
            "Rousseau",
            "Blanc",
            "Guerin",
            "Muller",
            "Henry",
            "Roussel",
            "Nicolas",
            "Perrin",
            "Morin",
            "Mathieu",
            "Clement",
            "Gauthier",
            "Dumont",
            "Lopez",
            "Fournier",
            "Vincent",
            "Masson",
            "Marchand",
            "Duval",
            "Denis",
            "Lemoine",
            "Colin",
            "Vandenberghe",
            "El Amrani",
            "Benali",
            "Nguyen",
            "Kowalski",
            "Rossi",
            "Ferreira",
            "Da Silva",
            "Yilmaz" };
        static const char* const first[] = { "Lucas",
            "Emma",
            "Louis",
            "Olivia",
            "Noah",
            "Louise",
            "Arthur",
            "Alice",
            "Jules",
            "Chloé",
            "Adam",
            "Léa",
            "Victor",
            "Lina",
            "Hugo",
            "Mila",
            "Nathan",
            "Juliette",
            "Théo",
            "Zoé",
            "Gabriel",
            "Camille",
            "Sacha",
            "Inès",
            "Elias",
            "Manon",
            "Mathis",
            "Sarah",
            "Maxime",
            "Clara",
            "Yanis",
            "Nora",
            "Tom",
            "Jade",
            "Rayan",
            "Ambre",
            "Liam",
            "Eva",
            "Ethan",
            "Anna" };
        static const char* const outcomes[] = { "passed", "failed", "deferred", "dropped" };
        BulkInsert student(m_db,
            "INSERT INTO students (id, internal_code, last_name, first_name, email, class_group, created_at, "
            "is_archived, branch, gender) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        BulkInsert enrolment(m_db,
            "INSERT INTO student_enrollments (id, student_id, year_id, class_group, outcome, outcome_decided_at, "
            "has_pae) VALUES (?, ?, ?, ?, ?, ?, ?)");
        for (int s = 0; s < m_shape.students; ++s) {
            StudentRow row;
            row.id = BulkInsert::newId();
            row.branch = below(m_shape.options) + 1;
            row.ability = normal(14.9, 2.1);
            const double a = uniform();
            row.absence = a < 0.77 ? 0.03 : (a < 0.95 ? 0.09 : 0.30);
            // The outcome of each year, the active year's left pending.
            int outcomeOf[yearCount] = { -1, -1, -1 };
            bool enrolled = false;
            while (!enrolled) {
                const double w = uniform();
                int y = w < 0.26 ? 2 : (w < 0.50 ? 1 : (w < 0.71 ? 0 : (w < 0.86 ? -1 : -2)));
                int level = 1;
                for (; y < yearCount && level <= 3; ++y) {
                    const double o = uniform();
                    const int outcome = o < 0.74 ? 0 : (o < 0.88 ? 1 : (o < 0.93 ? 2 : 3));
                    if (y >= 0) {
                        row.level[y] = level;
                        row.group[y] = level == 1 ? QByteArray(uniform() < 0.5 ? "BAC1A" : "BAC1B")
                                                  : QByteArray("BAC") + QByteArray::number(level);
                        row.programme[y] = uniform() < 0.02;
                        outcomeOf[y] = y == yearCount - 1 ? -1 : outcome;
                        enrolled = true;
                    }
                    if (y == yearCount - 1 || outcome == 3) {
                        break;
                    }
                    if (outcome == 0) {
                        ++level;
                    }
                }
            }
            int lastYear = 0;
            for (int y = 0; y < yearCount; ++y) {
                if (row.level[y] > 0) {
                    lastYear = y;
                }
            }
            const bool left = lastYear < yearCount - 1;
            const QByteArray code = QStringLiteral("E%1").arg(s + 1, 6, 10, QLatin1Char('0')).toUtf8();
            student.text(1, row.id)
                .text(2, code)
                .text(3, QByteArray(last[below(60)]))
                .text(4, QByteArray(first[below(40)]))
                .text(5, code.toLower() + "@etudiant.ecole.be")
                .text(6, row.group[lastYear])
                .text(7, moment(QDate(2023 + std::max(0, lastYear - 1), 8, 28), "09:00:00"))
                .integer(8, left && uniform() < 0.5)
                .integer(9, row.branch)
                .text(10, QByteArray(uniform() < 0.5 ? "female" : "male"))
                .run();
            for (int y = 0; y < yearCount; ++y) {
                if (row.level[y] == 0) {
                    continue;
                }
                enrolment.text(1, BulkInsert::newId()).text(2, row.id).text(3, m_years[y].id).text(4, row.group[y]);
                if (outcomeOf[y] < 0) {
                    enrolment.text(5, QByteArray("pending"));
                } else {
                    enrolment.text(5, QByteArray(outcomes[outcomeOf[y]]))
                        .text(6, moment(QDate(2024 + y, 6, 29), "16:00:00"));
                }
                enrolment.integer(7, row.programme[y]).run();
            }
            m_students.append(row);
        }
    }

    // The personal teacher's courses, in every year they run: courses of one level (a
    // teacher's students are the enrolments of the levels of their courses), the level whose
    // active-year enrolments come nearest to `personalStudents`, a few courses of a single
    // option each, those that bring the most students not yet taught first, until about
    // `personalStudents` of them or `maxPersonalCourses` courses. Draws no random number, so
    // that the rest of the school is the same with or without.
    void choosePersonalCourses()
    {
        const int y = yearCount - 1;
        int enrolled[4] = { 0, 0, 0, 0 };
        for (const StudentRow& student : m_students) {
            ++enrolled[student.level[y]];
        }
        int level = 1;
        for (int l = 2; l <= 3; ++l) {
            if (std::abs(enrolled[l] - m_shape.personalStudents)
                < std::abs(enrolled[level] - m_shape.personalStudents)) {
                level = l;
            }
        }
        QList<QSet<int>> rosters;
        for (int c = 0; c < m_courses.size(); ++c) {
            const bool candidate = m_courses[c].firstYear <= y && m_courses[c].level == level;
            const QList<int> students = candidate ? roster(c, y) : QList<int>();
            rosters.append(QSet<int>(students.begin(), students.end()));
        }
        QSet<int> taught;
        while (taught.size() < m_shape.personalStudents && m_personalCourses.size() < maxPersonalCourses) {
            int best = -1;
            qsizetype bestNew = 0;
            for (int c = 0; c < m_courses.size(); ++c) {
                if (m_personalCourses.contains(c) || rosters[c].size() > maxPersonalRoster) {
                    continue;
                }
                qsizetype fresh = 0;
                for (int s : rosters[c]) {
                    fresh += taught.contains(s) ? 0 : 1;
                }
                if (fresh > bestNew) {
                    best = c;
                    bestNew = fresh;
                }
            }
            if (best < 0) {
                break;
            }
            m_personalCourses.insert(best);
            taught.unite(rosters[best]);
        }
    }

    void addTeams()
    {
        BulkInsert member(m_db,
            "INSERT INTO course_teachers (course_id, teacher_id, year_id, role, start_date, end_date) "
            "VALUES (?, ?, ?, ?, ?, ?)");
        for (int c = 0; c < m_courses.size(); ++c) {
            const CourseRow& course = m_courses[c];
            for (int y = course.firstYear; y < yearCount; ++y) {
                const int titulaire = (c * 7 + y * 3) % m_teachers.size();
                member.text(1, course.id)
                    .text(2, this->titulaire(c, y))
                    .text(3, m_years[y].id)
                    .text(4, QByteArray("titulaire"))
                    .run();
                if (c % 5 == 2) {
                    member.text(1, course.id)
                        .text(2, m_teachers[(titulaire + 5) % m_teachers.size()])
                        .text(3, m_years[y].id)
                        .text(4, QByteArray("suppleant"))
                        .text(5, day(QDate(2023 + y, 10, 1)))
                        .text(6, day(QDate(2023 + y, 11, 15)))
                        .run();
                }
            }
        }
    }

    // The courses of the annual programmes: most of the level's courses of the option,
    // and one of the next level.
    void addProgrammes()
    {
        QHash<int, QList<int>> byLevel;
        for (int c = 0; c < m_courses.size(); ++c) {
            for (int b : m_courses[c].branches) {
                byLevel[b * 10 + m_courses[c].level].append(c);
            }
        }
        BulkInsert path(
            m_db, "INSERT INTO student_path_courses (id, student_id, year_id, course_id) VALUES (?, ?, ?, ?)");
        for (int s = 0; s < m_students.size(); ++s) {
            const StudentRow& student = m_students[s];
            for (int y = 0; y < yearCount; ++y) {
                if (!student.programme[y]) {
                    continue;
                }
                QList<int> chosen;
                for (int c : byLevel.value(student.branch * 10 + student.level[y])) {
                    if (m_courses[c].firstYear <= y && uniform() < 0.7) {
                        chosen.append(c);
                    }
                }
                const QList<int> next = byLevel.value(student.branch * 10 + std::min(3, student.level[y] + 1));
                if (!next.isEmpty()) {
                    const int c = next[below(int(next.size()))];
                    if (m_courses[c].firstYear <= y && !chosen.contains(c)) {
                        chosen.append(c);
                    }
                }
                for (int c : chosen) {
                    path.text(1, BulkInsert::newId())
                        .text(2, student.id)
                        .text(3, m_years[y].id)
                        .text(4, m_courses[c].id)
                        .run();
                    m_programmes[c * yearCount + y].append(s);
                }
            }
        }
    }

    // The students a course follows in a year: its options' students of its level, and
    // the annual programmes that chose it.
    QList<int> roster(int c, int y)
    {
        const int key = c * yearCount + y;
        if (m_rosterKey == key) {
            return m_roster;
        }
        const CourseRow& course = m_courses[c];
        QList<int> out;
        for (int s = 0; s < m_students.size(); ++s) {
            const StudentRow& student = m_students[s];
            if (student.level[y] == course.level && !student.programme[y] && course.branches.contains(student.branch)) {
                out.append(s);
            }
        }
        out.append(m_programmes.value(key));
        m_rosterKey = key;
        m_roster = out;
        return out;
    }

    QByteArray titulaire(int c, int y) const
    {
        return m_personalCourses.contains(c) ? m_personal : m_teachers[(c * 7 + y * 3) % m_teachers.size()];
    }

    void addEvaluationsAndGrades()
    {
        static const char* const names[]
            = { "Interrogation", "Travail pratique", "Examen", "Projet", "Présentation", "Test" };
        BulkInsert evaluation(m_db,
            "INSERT INTO evaluations (id, course_id, name, eval_type, date, period_id, max_score, coefficient, mode) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
        BulkInsert criterion(m_db,
            "INSERT INTO evaluation_criteria (id, evaluation_id, name, max_score, sort_order) VALUES (?, ?, ?, ?, ?)");
        BulkInsert grade(m_db,
            "INSERT INTO grades (id, evaluation_id, student_id, score, comment, graded_at, graded_by) "
            "VALUES (?, ?, ?, ?, ?, ?, ?)");
        BulkInsert criterionGrade(
            m_db, "INSERT INTO criterion_grades (criterion_id, student_id, score) VALUES (?, ?, ?)");
        static const char* const comments[] = {
            "Bon travail", "Peut mieux faire", "Absent sans justification", "Très bonne analyse", "Rendu en retard"
        };
        for (int c = 0; c < m_courses.size(); ++c) {
            const CourseRow& course = m_courses[c];
            for (int y = course.firstYear; y < yearCount; ++y) {
                const QList<int> students = roster(c, y);
                const int count = 5 + ((c + y) % 3 == 0 ? 0 : 1);
                const QList<QDate> dates = spread(windowsOf(course, y), count, 1 + (c + 2) % 5);
                const QByteArray teacher = titulaire(c, y);
                for (int k = 0; k < count; ++k) {
                    const QByteArray id = BulkInsert::newId();
                    const bool undated = below(40) == 0;
                    const bool multi = below(40) == 0;
                    const int m = below(10);
                    const double max = multi ? 20.0 : (m < 7 ? 20.0 : (m < 9 ? 10.0 : 100.0));
                    const QDate date = dates[k];
                    evaluation.text(1, id)
                        .text(2, course.id)
                        .text(3, QStringLiteral("%1 %2").arg(QString::fromUtf8(names[k % 6])).arg(k / 6 + 1))
                        .text(4, QByteArray(k % 4 == 3 ? "informal" : "formal"));
                    if (!undated) {
                        evaluation.text(5, day(date)).text(6, periodOf(y, date).id);
                    }
                    evaluation.real(7, max)
                        .real(8, k % 3 == 2 ? 2.0 : 1.0)
                        .text(9, QByteArray(multi ? "multi" : "single"))
                        .run();
                    QList<QByteArray> criteria;
                    const double criterionMax[] = { 5.0, 5.0, 10.0 };
                    if (multi) {
                        for (int i = 0; i < 3; ++i) {
                            criteria.append(BulkInsert::newId());
                            criterion.text(1, criteria[i])
                                .text(2, id)
                                .text(3, QStringLiteral("Critère %1").arg(i + 1))
                                .real(4, criterionMax[i])
                                .integer(5, i)
                                .run();
                        }
                    }
                    // A few evaluations of the active year are not marked yet.
                    if (y == yearCount - 1 && below(50) == 0) {
                        continue;
                    }
                    const QByteArray gradedAt
                        = moment(undated ? m_years[y].q2.window.last : date.addDays(7), "10:00:00");
                    for (int s : students) {
                        if (uniform() < 0.04) {
                            continue;
                        }
                        const double outOf20
                            = std::clamp(m_students[s].ability + course.difficulty + normal(0.0, 2.4), 0.0, 20.0);
                        double score = std::round(outOf20 * max / 20.0 * 2.0) / 2.0;
                        if (multi) {
                            score = 0.0;
                            for (int i = 0; i < 3; ++i) {
                                const double part = std::round(outOf20 / 20.0 * criterionMax[i] * 2.0) / 2.0;
                                criterionGrade.text(1, criteria[i]).text(2, m_students[s].id).real(3, part).run();
                                score += part;
                            }
                        }
                        grade.text(1, BulkInsert::newId()).text(2, id).text(3, m_students[s].id).real(4, score);
                        if (below(25) == 0) {
                            grade.text(5, QByteArray(comments[below(5)]));
                        }
                        grade.text(6, gradedAt).text(7, teacher).run();
                    }
                }
            }
        }
    }

    void addAttendance()
    {
        BulkInsert session(
            m_db, "INSERT INTO attendance_sessions (id, course_id, date, label, is_confirmed) VALUES (?, ?, ?, ?, ?)");
        BulkInsert record(m_db,
            "INSERT INTO attendance_records (id, session_id, student_id, status, comment) VALUES (?, ?, ?, ?, ?)");
        constexpr int sessions = 23;
        for (int c = 0; c < m_courses.size(); ++c) {
            const CourseRow& course = m_courses[c];
            for (int y = course.firstYear; y < yearCount; ++y) {
                const QList<int> students = roster(c, y);
                const QList<QDate> dates = spread(windowsOf(course, y), sessions, 1 + c % 5);
                // Lab groups of about 28 students, taken in turn.
                const int groups = std::max(1, int(std::lround(students.size() / 28.0)));
                for (int k = 0; k < sessions; ++k) {
                    const QByteArray id = BulkInsert::newId();
                    // One course in ten left its last two sessions of the active year untaken:
                    // unconfirmed, with the default "present" record of every student of the
                    // course that the application writes when it creates a session.
                    const bool untaken = y == yearCount - 1 && c % 10 == 3 && k >= sessions - 2;
                    session.text(1, id)
                        .text(2, course.id)
                        .text(3, day(dates[k]))
                        .text(4, QStringLiteral("Séance %1").arg(k + 1))
                        .integer(5, !untaken)
                        .run();
                    if (untaken) {
                        for (int i : students) {
                            record.text(1, BulkInsert::newId())
                                .text(2, id)
                                .text(3, m_students[i].id)
                                .text(4, QByteArray("present"))
                                .run();
                        }
                        continue;
                    }
                    for (int i = k % groups; i < students.size(); i += groups) {
                        const StudentRow& student = m_students[students[i]];
                        const double r = uniform();
                        const char* status = r < student.absence
                            ? "absent"
                            : (r < student.absence + 0.04 ? "late"
                                                          : (r < student.absence + 0.07 ? "excused" : "present"));
                        record.text(1, BulkInsert::newId()).text(2, id).text(3, student.id).text(4, QByteArray(status));
                        if (status[0] == 'e') {
                            record.text(5, QByteArray("Certificat médical"));
                        }
                        record.run();
                    }
                }
            }
        }
    }

    void addJuries()
    {
        BulkInsert jury(
            m_db, "INSERT INTO jury_sessions (id, year_id, period_id, name, type, date) VALUES (?, ?, ?, ?, ?, ?)");
        BulkInsert grade(m_db,
            "INSERT INTO jury_grades (id, jury_session_id, student_id, score, grade_type, graded_at) "
            "VALUES (?, ?, ?, ?, 'global', ?)");
        for (int y = 0; y < yearCount; ++y) {
            const Year& year = m_years[y];
            const QByteArray mid = BulkInsert::newId();
            const QByteArray end = BulkInsert::newId();
            jury.text(1, mid)
                .text(2, year.id)
                .text(3, year.q1.id)
                .text(4, QByteArray("Jury de mi-année"))
                .text(5, QByteArray("mid_year"))
                .text(6, day(QDate(2024 + y, 2, 2)))
                .run();
            jury.text(1, end)
                .text(2, year.id)
                .text(3, year.q2.id)
                .text(4, QByteArray("Jury de fin d'année"))
                .text(5, QByteArray("end_year"))
                .text(6, day(QDate(2024 + y, 6, 28)))
                .run();
            for (const StudentRow& student : m_students) {
                if (student.level[y] == 0) {
                    continue;
                }
                const auto score = [&]() {
                    return std::round(std::clamp(student.ability + normal(0.0, 1.5), 0.0, 20.0) * 2.0) / 2.0;
                };
                if (student.level[y] == 1) {
                    grade.text(1, BulkInsert::newId())
                        .text(2, mid)
                        .text(3, student.id)
                        .real(4, score())
                        .text(5, moment(QDate(2024 + y, 2, 2), "17:00:00"))
                        .run();
                }
                grade.text(1, BulkInsert::newId())
                    .text(2, end)
                    .text(3, student.id)
                    .real(4, score())
                    .text(5, moment(QDate(2024 + y, 6, 28), "17:00:00"))
                    .run();
            }
        }
    }

    // One student in thirty has a run of concerning notes; the rest of the notes
    // fall anywhere.
    void addNotes()
    {
        static const char* const neutral[] = { "Rendez-vous pris avec le secrétariat.",
            "A changé de groupe de TP.",
            "Demande un aménagement d'horaire.",
            "Stage trouvé pour le second quadrimestre." };
        static const char* const positive[] = {
            "Très bonne participation en atelier.", "Progrès nets depuis janvier.", "Projet remarqué par le jury."
        };
        static const char* const concerning[] = { "Absences répétées en atelier.",
            "Travaux non rendus.",
            "Décrochage à surveiller.",
            "Difficultés en dessin technique." };
        BulkInsert note(m_db,
            "INSERT INTO student_notes (id, student_id, content, created_at, type, author_teacher_id, is_private) "
            "VALUES (?, ?, ?, ?, ?, ?, ?)");
        const auto add = [&](const StudentRow& student, const char* type, const char* text) {
            int y = yearCount - 1;
            while (y > 0 && student.level[y] == 0) {
                --y;
            }
            note.text(1, BulkInsert::newId())
                .text(2, student.id)
                .text(3, QByteArray(text))
                .text(4, moment(QDate(2023 + y, 9, 20).addDays(below(260)), "11:00:00"))
                .text(5, QByteArray(type))
                .text(6, m_teachers[below(int(m_teachers.size()))])
                .integer(7, below(10) == 0)
                .run();
        };
        int written = 0;
        for (int s = 0; s < m_students.size() && written < m_shape.notes; s += 30) {
            for (int k = 0; k < 3 + s % 2; ++k) {
                add(m_students[s], "concerning", concerning[below(4)]);
                ++written;
            }
        }
        while (written < m_shape.notes && !m_students.isEmpty()) {
            const StudentRow& student = m_students[below(int(m_students.size()))];
            const int kind = below(100);
            if (kind < 60) {
                add(student, "neutral", neutral[below(4)]);
            } else if (kind < 88) {
                add(student, "positive", positive[below(3)]);
            } else {
                add(student, "concerning", concerning[below(4)]);
            }
            ++written;
        }
    }

    // The weekly timetable of the active year: a slot in each period a course runs,
    // and for one course in three a second one for a group.
    void addTimetable()
    {
        static const char* const starts[] = { "08:30", "10:30", "13:30", "15:30" };
        static const char* const ends[] = { "10:30", "12:30", "15:30", "17:30" };
        BulkInsert slot(m_db,
            "INSERT INTO teaching_schedule_slots (id, course_id, period_id, day_of_week, start_time, end_time, "
            "created_at, class_group) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        BulkInsert exception(
            m_db, "INSERT INTO teaching_schedule_exceptions (id, slot_id, exception_date, reason) VALUES (?, ?, ?, ?)");
        const int y = yearCount - 1;
        const Year& year = m_years[y];
        const QByteArray created = moment(QDate(2025, 9, 1), "08:00:00");
        QHash<const Period*, int> personalSlots;
        for (int c = 0; c < m_courses.size(); ++c) {
            const CourseRow& course = m_courses[c];
            QList<const Period*> periods;
            if (course.span != 1) {
                periods.append(&year.q1);
            }
            if (course.span != 0) {
                periods.append(&year.q2);
            }
            for (const Period* period : periods) {
                // The personal teacher's courses meet three times a week.
                const int slots = m_personalCourses.contains(c) ? 3 : (c % 3 == 0 ? 2 : 1);
                for (int k = 0; k < slots; ++k) {
                    const QByteArray id = BulkInsert::newId();
                    int hour = (c + k) % 4;
                    int weekday = 1 + (c + k * 2) % 5;
                    if (m_personalCourses.contains(c)) {
                        // The personal teacher's week fills day after day, without clashes
                        // while it has free slots (twenty a week).
                        const int taken = personalSlots[period]++;
                        weekday = 1 + taken / 4 % 5;
                        hour = taken % 4;
                    }
                    slot.text(1, id)
                        .text(2, course.id)
                        .text(3, period->id)
                        .integer(4, weekday)
                        .text(5, QByteArray(starts[hour]))
                        .text(6, QByteArray(ends[hour]))
                        .text(7, created);
                    if (k == 1) {
                        slot.text(8,
                            course.level == 1 ? QByteArray("BAC1A")
                                              : QByteArray("BAC") + QByteArray::number(course.level));
                    }
                    slot.run();
                    if (period == &year.q1 && c % 7 == 0) {
                        exception.text(1, BulkInsert::newId())
                            .text(2, id)
                            .text(3, day(QDate(2025, 11, 11)))
                            .text(4, QByteArray("Jour férié"))
                            .run();
                    }
                }
            }
        }
    }

    // The personal teacher's saved reports on the active year: a list with conditions, an
    // average and a progression, as the reports screen lists them.
    void addReports()
    {
        using A = CriterionAttribute;
        using O = CriterionOperator;
        const Year& year = m_years[yearCount - 1];
        const auto condition = [](A attribute, O op, CriterionValue value) {
            ReportCriterion c = ReportCriterion::makeDefault(attribute);
            c.op = op;
            c.value = std::move(value);
            return c;
        };
        const QString yearId = QString::fromUtf8(year.id);
        const QString teacherId = QString::fromUtf8(m_personal);
        QList<ReportDraft> drafts;
        ReportDraft list = ReportDraft::makeNew(yearId);
        list.name = QStringLiteral("Mes étudiants de l'option 1");
        list.metricType = ReportMetricType::StudentList;
        list.criteria.append(condition(A::Teacher, O::Is, CriterionValue::teacherId(teacherId)));
        list.criteria.append(condition(A::Branch, O::Is, CriterionValue::branchId(1)));
        drafts.append(list);
        ReportDraft average = ReportDraft::makeNew(yearId);
        average.name = QStringLiteral("Moyennes du premier quadrimestre");
        average.metricType = ReportMetricType::AverageScore;
        average.criteria.append(condition(A::Period, O::Is, CriterionValue::periodId(QString::fromUtf8(year.q1.id))));
        average.criteria.append(condition(A::Teacher, O::Is, CriterionValue::teacherId(teacherId)));
        drafts.append(average);
        ReportDraft progression = ReportDraft::makeNew(yearId);
        progression.name = QStringLiteral("Progression de l'année");
        progression.metricType = ReportMetricType::Progression;
        progression.criteria.append(condition(A::Teacher, O::Is, CriterionValue::teacherId(teacherId)));
        drafts.append(progression);
        BulkInsert report(m_db,
            "INSERT INTO reports (id, name, year_id, criteria_json, metric_type, metric_params_json, top_n, "
            "top_order, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
        for (qsizetype k = 0; k < drafts.size(); ++k) {
            const Report r = drafts[k].toReport(QStringLiteral("2025-10-0%1T08:00:00Z").arg(k + 1));
            report.text(1, r.id)
                .text(2, r.name)
                .text(3, r.yearId)
                .text(4, r.criteriaJSON)
                .text(5, enumText(r.metricType))
                .text(6, r.metricParamsJSON);
            if (r.topN) {
                report.integer(7, *r.topN);
            }
            report.text(8, enumText(r.topOrder)).text(9, r.createdAt).run();
        }
    }

    sqlite3* m_db;
    Shape m_shape;
    std::mt19937 m_random;
    QList<Year> m_years;
    QList<QByteArray> m_teachers;
    QByteArray m_personal; // the personal teacher, not among m_teachers
    QSet<int> m_personalCourses;
    QList<CourseRow> m_courses;
    QList<StudentRow> m_students;
    // The students of the annual programmes that chose a course, by course and year.
    QHash<int, QList<int>> m_programmes;
    int m_rosterKey = -1;
    QList<int> m_roster;
};

} // namespace

void fill(const QString& path, const Shape& shape)
{
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_exec(db,
        // Written in one go with no journal: a failed fill leaves a partial file that is
        // thrown away. A cache holding the whole file keeps the random-key indexes in memory.
        "PRAGMA journal_mode = DELETE; PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; "
        "PRAGMA foreign_keys = ON; PRAGMA cache_size = -4194304; BEGIN; "
        "UPDATE sync_state SET value = '1' WHERE key = 'applying_pull';",
        nullptr,
        nullptr,
        nullptr);
    Generator(db, shape).run();
    sqlite3_exec(db,
        "UPDATE sync_state SET value = '0' WHERE key = 'applying_pull'; COMMIT; PRAGMA journal_mode = WAL;",
        nullptr,
        nullptr,
        nullptr);
    sqlite3_close(db);
}

} // namespace SchoolGenerator
