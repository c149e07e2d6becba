/*
 * Pins the rules of the record types with plain values: which texts the enums are stored and shown
 * as, how labels are put together, what equality covers, and how ids, dates and file names are
 * derived. Every enum goes through the same template helper, which ties text, value and list order
 * together. The other tests build records in memory and compare the results with literals, or with
 * a value worked out on the spot where the time zone matters. The tests share no state, so they
 * can run in any order.
 */
#include <gtest/gtest.h>

#include <QSet>
#include <QTimeZone>

#include "models/attendance/AttendanceRecord.h"
#include "models/common/EnumCases.h"
#include "models/courses/Course.h"
#include "models/courses/CoursePrerequisite.h"
#include "models/grades/Evaluation.h"
#include "models/grades/EvaluationGroup.h"
#include "models/grades/JuryGrade.h"
#include "models/grades/JurySession.h"
#include "models/programme/AcademicPeriod.h"
#include "models/rooms/Building.h"
#include "models/rooms/Equipment.h"
#include "models/rooms/Room.h"
#include "models/students/NoteStamp.h"
#include "models/students/Student.h"
#include "models/students/StudentAttachment.h"
#include "models/students/StudentEnrollment.h"
#include "models/students/StudentNote.h"
#include "models/timetable/ScheduleSlot.h"

namespace {

// Takes the value and text pairs in the order in which allCases must return them. Each pair is
// checked in both directions, and the values are gathered along the way so that the complete list
// can be compared at the end. A reordered row fails just as a wrong text does.
template <typename E> void expectTexts(const QList<std::pair<E, QString>>& expected)
{
    QList<E> order;
    for (const auto& [value, text] : expected) {
        EXPECT_EQ(enumText(value), text);
        EXPECT_EQ(enumFromText<E>(text), value);
        // Flips the case to show that lookup is exact: "Q1" is already upper case and becomes
        // "q1", while "present" becomes "PRESENT". Every text passed in needs at least one letter,
        // otherwise the flipped text equals the original and the expectation of no match fails.
        const QString otherCase = text.toUpper() == text ? text.toLower() : text.toUpper();
        EXPECT_EQ(enumFromText<E>(otherCase), std::nullopt) << text.toStdString();
        order.append(value);
    }
    // Comparing complete lists also catches a value that allCases returns but the caller left out.
    EXPECT_EQ(allCases<E>(), order);
    // A null text must give no value at all, not fall back to the first one.
    EXPECT_EQ(enumFromText<E>(QString()), std::nullopt);
}

// Changing a text here means that the enum no longer reads what was written under the old one,
// because enumFromText accepts the exact text only.
TEST(EnumTexts, StoredTextsInListOrder)
{
    expectTexts<PeriodType>({ { PeriodType::Q1, "Q1" }, { PeriodType::Q2, "Q2" } });
    expectTexts<AttendanceStatus>({ { AttendanceStatus::Present, "present" },
        { AttendanceStatus::Absent, "absent" },
        { AttendanceStatus::Late, "late" },
        { AttendanceStatus::Excused, "excused" } });
    expectTexts<EvalType>({ { EvalType::Formal, "formal" }, { EvalType::Informal, "informal" } });
    expectTexts<EvaluationMode>({ { EvaluationMode::Single, "single" }, { EvaluationMode::Multi, "multi" } });
    expectTexts<JuryType>({ { JuryType::MidYear, "mid_year" }, { JuryType::EndYear, "end_year" } });
    expectTexts<JuryGradeType>({ { JuryGradeType::Course, "course" }, { JuryGradeType::Global, "global" } });
    expectTexts<Gender>({ { Gender::Male, "male" },
        { Gender::Female, "female" },
        { Gender::NonBinary, "non_binary" },
        { Gender::Other, "other" },
        { Gender::PreferNotToSay, "prefer_not_to_say" } });
    expectTexts<EnrollmentOutcome>({ { EnrollmentOutcome::Pending, "pending" },
        { EnrollmentOutcome::Passed, "passed" },
        { EnrollmentOutcome::Deferred, "deferred" },
        { EnrollmentOutcome::Failed, "failed" },
        { EnrollmentOutcome::Dropped, "dropped" } });
    expectTexts<NoteType>({ { NoteType::Neutral, "neutral" },
        { NoteType::Positive, "positive" },
        { NoteType::Concerning, "concerning" },
        { NoteType::Administrative, "administrative" } });
    expectTexts<CourseType>({ { CourseType::Atelier, "atelier" },
        { CourseType::Technique, "technique" },
        { CourseType::Theorique, "theorique" } });
}

// Shown texts are independent of the stored ones: EvalType::Formal is stored as "formal" but shown
// as "Finale". Attendance statuses are absent here because their label also depends on the
// student, which AttendanceStatusLabel covers.
TEST(EnumLabels, FrenchTexts)
{
    EXPECT_EQ(label(EvalType::Formal), QStringLiteral("Finale"));
    EXPECT_EQ(label(EvalType::Informal), QStringLiteral("Intermédiaire"));
    EXPECT_EQ(label(EvaluationMode::Single), QStringLiteral("Note unique"));
    EXPECT_EQ(label(EvaluationMode::Multi), QStringLiteral("Multi-critères"));
    EXPECT_EQ(label(JuryType::MidYear), QStringLiteral("Mi-année"));
    EXPECT_EQ(label(JuryType::EndYear), QStringLiteral("Fin d'année"));
    EXPECT_EQ(label(Gender::Male), QStringLiteral("Masculin"));
    EXPECT_EQ(label(Gender::Female), QStringLiteral("Féminin"));
    EXPECT_EQ(label(Gender::NonBinary), QStringLiteral("Non-binaire"));
    EXPECT_EQ(label(Gender::Other), QStringLiteral("Autre"));
    EXPECT_EQ(label(Gender::PreferNotToSay), QStringLiteral("Préfère ne pas préciser"));
    EXPECT_EQ(label(EnrollmentOutcome::Pending), QStringLiteral("En cours"));
    EXPECT_EQ(label(EnrollmentOutcome::Passed), QStringLiteral("Réussi"));
    EXPECT_EQ(label(EnrollmentOutcome::Deferred), QStringLiteral("Ajourné"));
    EXPECT_EQ(label(EnrollmentOutcome::Failed), QStringLiteral("Échec"));
    EXPECT_EQ(label(EnrollmentOutcome::Dropped), QStringLiteral("Abandon"));
    EXPECT_EQ(label(NoteType::Neutral), QStringLiteral("Neutre"));
    EXPECT_EQ(label(NoteType::Positive), QStringLiteral("Positive"));
    EXPECT_EQ(label(NoteType::Concerning), QStringLiteral("Préoccupante"));
    EXPECT_EQ(label(NoteType::Administrative), QStringLiteral("Administrative"));
    EXPECT_EQ(label(CourseType::Atelier), QStringLiteral("Atelier artistique"));
    EXPECT_EQ(label(CourseType::Technique), QStringLiteral("Cours technique"));
    EXPECT_EQ(label(CourseType::Theorique), QStringLiteral("Cours théorique"));
}

// One gender with the four labels it must produce. The labels are matched by position, so their
// order has to follow allCases<AttendanceStatus>().
struct StatusCase
{
    // Empty stands for a student whose gender is not recorded, which must read like the inclusive
    // forms.
    std::optional<Gender> gender;
    QStringList expected; // present, absent, late, excused
};

TEST(AttendanceStatusLabel, AgreesWithTheGender)
{
    // "En retard" has no gendered form, so it is the same in every row.
    const QStringList inclusive { "Présent·e", "Absent·e", "En retard", "Excusé·e" };
    const StatusCase cases[] = {
        { Gender::Male, { "Présent", "Absent", "En retard", "Excusé" } },
        { Gender::Female, { "Présente", "Absente", "En retard", "Excusée" } },
        { Gender::NonBinary, inclusive },
        { Gender::Other, inclusive },
        { Gender::PreferNotToSay, inclusive },
        { std::nullopt, inclusive },
    };
    for (const auto& c : cases) {
        Student student;
        student.gender = c.gender;
        const QList<AttendanceStatus> statuses = allCases<AttendanceStatus>();
        // Must be an ASSERT: it leaves the test before the loop below can index past the end of
        // the shorter list.
        ASSERT_EQ(statuses.size(), c.expected.size());
        for (qsizetype i = 0; i < statuses.size(); ++i) {
            EXPECT_EQ(label(statuses.at(i), student), c.expected.at(i));
        }
    }
    // "Présent" fills indexes 0 to 6, so index 7 is the separator. This pins it to the middle dot
    // U+00B7, since a similar-looking bullet or full stop typed in the literals would be hard to
    // spot by eye.
    EXPECT_EQ(QStringLiteral("Présent·e").at(7), QChar(0x00B7));
}

// The separator appears only when both parts have text. A missing designation and an empty one
// give the same label.
TEST(BuildingLabel, JoinsThePresentNonEmptyParts)
{
    Building b;
    b.name = QStringLiteral("A");
    b.designation = QStringLiteral("B");
    EXPECT_EQ(b.label(), QStringLiteral("A — B"));
    b.designation = QString();
    EXPECT_EQ(b.label(), QStringLiteral("A"));
    b.designation = std::nullopt;
    EXPECT_EQ(b.label(), QStringLiteral("A"));
    b.name.clear();
    b.designation = QStringLiteral("B");
    EXPECT_EQ(b.label(), QStringLiteral("B"));
    // Empty means zero characters: a lone space counts as text and is kept, so the label does not
    // trim its parts.
    b.designation = QStringLiteral(" ");
    EXPECT_EQ(b.label(), QStringLiteral(" "));
    b.designation = QString();
    EXPECT_EQ(b.label(), QString());
}

TEST(RoomLevelLabel, WholeLevelsWithoutDecimals)
{
    // Negative zero must lose its sign, and 0.1, which has no exact binary form, must print in its
    // short form without trailing digits.
    const std::pair<double, const char*> cases[] = {
        { 0.0, "Niveau 0" },
        { -0.0, "Niveau 0" },
        { 2.0, "Niveau 2" },
        { 3, "Niveau 3" },
        { -1, "Niveau -1" },
        { 1.5, "Niveau 1.5" },
        { 0.5, "Niveau 0.5" },
        { -2.25, "Niveau -2.25" },
        { 0.1, "Niveau 0.1" },
    };
    for (const auto& [level, expected] : cases) {
        EXPECT_EQ(Room::levelLabel(level), QString::fromUtf8(expected)) << level;
    }
}

TEST(PremisesDefaults, FreshIdAndCreationInstant)
{
    const Building a;
    const Building b;
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(a.id, a.id.toLower());
    // 32 hexadecimal digits and 4 hyphens make 36, so the id is a UUID written without braces.
    EXPECT_EQ(a.id.size(), 36);
    // The quoted T and Z are literal characters in the pattern, and the whole text has to match. A
    // creation instant with fractions of a second would therefore fail.
    EXPECT_TRUE(QDateTime::fromString(Room().createdAt, QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'")).isValid());
    EXPECT_TRUE(Equipment().createdAt.endsWith(QLatin1Char('Z')));
}

TEST(PremisesEquality, OverEveryField)
{
    Room a;
    a.capacity = 20;
    // Starts from a copy, because two separately built records may already differ in their
    // generated fields. Each check below then changes one field and resets b from a, so that an
    // inequality has a single cause.
    Room b = a;
    EXPECT_EQ(a, b);
    // Negating the current value makes the two differ whatever the default is.
    b.offeredForCourses = !a.offeredForCourses;
    EXPECT_NE(a, b);
    b = a;
    b.capacity = std::nullopt;
    EXPECT_NE(a, b);
    b = a;
    b.level = 0.5;
    EXPECT_NE(a, b);

    Equipment e;
    Equipment f = e;
    EXPECT_EQ(e, f);
    f.roomId = QString();
    EXPECT_NE(e, f);

    Building g;
    Building h = g;
    // An absent designation and one holding a null string are different values here, although
    // Building::label() treats them alike.
    h.designation = QString();
    EXPECT_NE(g, h);
}

TEST(ScheduleSlotEquality, RoomAndClassGroupCount)
{
    ScheduleSlot a;
    a.id = QStringLiteral("s1");
    a.dayOfWeek = 2;
    ScheduleSlot b = a;
    EXPECT_EQ(a, b);
    b.roomId = QStringLiteral("r1");
    EXPECT_NE(a, b);
    b = a;
    b.classGroup = ClassGroup::bac1A();
    EXPECT_NE(a, b);
    // Reaches the same group by another route: a parsed "BAC1A" must equal the bac1A() constant,
    // which makes the two slots equal again.
    a.classGroup = ClassGroup::parse(QStringLiteral("BAC1A"));
    EXPECT_EQ(a, b);
}

TEST(ScheduleSlotDayLabels, IndexedByDayNumber)
{
    const QStringList& days = ScheduleSlot::dayLabels();
    // Entry 0 is an empty filler so that a day number from 1 (Monday) to 7 (Sunday) indexes the
    // list directly. The ASSERT protects the at(7) below.
    ASSERT_EQ(days.size(), 8);
    EXPECT_EQ(days.at(0), QString());
    EXPECT_EQ(days.at(1), QStringLiteral("Lundi"));
    EXPECT_EQ(days.at(3), QStringLiteral("Mercredi"));
    EXPECT_EQ(days.at(7), QStringLiteral("Dimanche"));
}

// Inputs and result of one nextId call. An empty greatest means that no group exists yet.
struct GroupIdCase
{
    std::optional<QString> greatest;
    QString fresh;
    QString expected;
};

// A fresh id that already sorts after the greatest is kept. Otherwise its first eight hexadecimal
// digits become those of the greatest plus one, and its own tail stays: with 0000000a as the
// greatest, fresh 00000005 turns into 0000000b. The fresh id is also kept unchanged when the
// greatest cannot be stepped, either because ffffffff has no successor in eight digits or because
// zzzzzzzz is not hexadecimal.
TEST(EvaluationGroupNextId, SortsAfterTheGreatestExistingId)
{
    const QString tail = QStringLiteral("-1234-4abc-8def-0123456789ab");
    const GroupIdCase cases[] = {
        { std::nullopt, QStringLiteral("00000001") + tail, QStringLiteral("00000001") + tail },
        { QStringLiteral("0000000a-ffff-4fff-8fff-ffffffffffff"),
            QStringLiteral("00000005") + tail,
            QStringLiteral("0000000b") + tail },
        { QStringLiteral("0000000a-ffff-4fff-8fff-ffffffffffff"),
            QStringLiteral("9abcdef0") + tail,
            QStringLiteral("9abcdef0") + tail },
        { QStringLiteral("ffffffff-0000-4000-8000-000000000000"),
            QStringLiteral("12345678") + tail,
            QStringLiteral("12345678") + tail },
        { QStringLiteral("zzzzzzzz-0000"), QStringLiteral("12345678") + tail, QStringLiteral("12345678") + tail },
        { QStringLiteral("7ffffffe-0000"), QStringLiteral("12345678") + tail, QStringLiteral("7fffffff") + tail },
        // Equal ids do not sort after each other.
        { QStringLiteral("00000009") + tail, QStringLiteral("00000009") + tail, QStringLiteral("0000000a") + tail },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EvaluationGroup::nextId(c.greatest, c.fresh), c.expected);
    }
}

TEST(NoteStampText, AuthorAndChange)
{
    // The flag wins over the name: the reader's own note says "vous" even though an author name is
    // given.
    EXPECT_EQ(NoteStamp::text(QStringLiteral("Vuv Urarora"), true, std::nullopt), QStringLiteral("par vous"));
    // A null change date counts as no change, so no "modifiée" part is added.
    EXPECT_EQ(NoteStamp::text(QStringLiteral("Vuv Urarora"), false, QString()), QStringLiteral("par Vuv Urarora"));
    EXPECT_EQ(NoteStamp::text(QString(), false, std::nullopt), QStringLiteral("auteur inconnu"));
    EXPECT_EQ(NoteStamp::text(std::nullopt, false, std::nullopt), QStringLiteral("auteur inconnu"));
    EXPECT_EQ(NoteStamp::text(QStringLiteral("Vuv Urarora"), false, QStringLiteral("2026-03-05")),
        QStringLiteral("par Vuv Urarora · modifiée le 05/03/26"));
}

TEST(NoteStampDisplayDate, ThreeFormsElseUnchanged)
{
    // Midday UTC falls on the same day in every time zone within twelve hours.
    EXPECT_EQ(NoteStamp::displayDate(QStringLiteral("2026-03-05T12:00:00Z")), QStringLiteral("05/03/26"));
    // The expected day is computed in the machine's own zone, because 10:20 UTC can fall on
    // another date: at UTC+14 it is already 00:20 on the 6th. The input also carries milliseconds,
    // which have to be accepted.
    EXPECT_EQ(NoteStamp::displayDate(QStringLiteral("2026-03-05T10:20:00.123Z")),
        QDateTime(QDate(2026, 3, 5), QTime(10, 20), QTimeZone::utc()).toLocalTime().toString("dd/MM/yy"));
    // Without a zone marker nothing is converted, so a fixed text can be expected on every
    // machine.
    EXPECT_EQ(NoteStamp::displayDate(QStringLiteral("2026-03-05 10:20")), QStringLiteral("05/03/26"));
    EXPECT_EQ(NoteStamp::displayDate(QStringLiteral("2026-12-31")), QStringLiteral("31/12/26"));
    EXPECT_EQ(NoteStamp::displayDate(QStringLiteral("hier")), QStringLiteral("hier"));
    // It has the shape of a date, but month 13 does not exist, so the text comes back as it was.
    EXPECT_EQ(NoteStamp::displayDate(QStringLiteral("2026-13-40")), QStringLiteral("2026-13-40"));
}

TEST(PrerequisiteTarget, CourseSideWinsAndKindsDiffer)
{
    CoursePrerequisite p { QStringLiteral("p1"), QStringLiteral("c1"), QStringLiteral("c2"), std::nullopt };
    EXPECT_EQ(p.target(), PrerequisiteTarget::course(QStringLiteral("c2")));
    p.prereqCourseId = std::nullopt;
    p.prereqUnitId = QStringLiteral("u1");
    EXPECT_EQ(p.target(), PrerequisiteTarget::unit(QStringLiteral("u1")));
    // Both sides are filled at this point, and the course is the one returned.
    p.prereqCourseId = QStringLiteral("c3");
    EXPECT_EQ(p.target(), PrerequisiteTarget::course(QStringLiteral("c3")));
    p.prereqCourseId = std::nullopt;
    p.prereqUnitId = std::nullopt;
    EXPECT_EQ(p.target(), std::nullopt);

    // Three entries leave two: the repeated course collapses, while the unit with the same id "x"
    // stays. Equality must therefore take the kind into account and not the id alone.
    const QSet<PrerequisiteTarget> targets { PrerequisiteTarget::course(QStringLiteral("x")),
        PrerequisiteTarget::unit(QStringLiteral("x")),
        PrerequisiteTarget::course(QStringLiteral("x")) };
    EXPECT_EQ(targets.size(), 2);
}

// The reverse of target(): the kind of the target decides which of the two optional ids is filled,
// and the other stays empty.
TEST(PrerequisiteMake, FillsOneSide)
{
    const auto fromCourse = CoursePrerequisite::make(
        QStringLiteral("p1"), QStringLiteral("c1"), PrerequisiteTarget::course(QStringLiteral("c2")));
    EXPECT_EQ(fromCourse.courseId, QStringLiteral("c1"));
    EXPECT_EQ(fromCourse.prereqCourseId, QStringLiteral("c2"));
    EXPECT_EQ(fromCourse.prereqUnitId, std::nullopt);
    const auto fromUnit = CoursePrerequisite::make(
        QStringLiteral("p2"), QStringLiteral("c1"), PrerequisiteTarget::unit(QStringLiteral("u1")));
    EXPECT_EQ(fromUnit.prereqCourseId, std::nullopt);
    EXPECT_EQ(fromUnit.prereqUnitId, QStringLiteral("u1"));
}

TEST(AttachmentStoredFileName, LowerCaseExtensionOrBareUuid)
{
    // Upper case on purpose: only the extension is lowered, so lowering the complete file name
    // would fail these checks. With several dots the last one counts, which makes "scan.2026.JPG"
    // end in ".jpg".
    const QString uuid = QStringLiteral("0A1B2C3D-0000-4000-8000-00000000ABCD");
    EXPECT_EQ(StudentAttachment::storedFileName(QStringLiteral("Bulletin.PDF"), uuid), uuid + QStringLiteral(".pdf"));
    EXPECT_EQ(StudentAttachment::storedFileName(QStringLiteral("notes"), uuid), uuid);
    EXPECT_EQ(StudentAttachment::storedFileName(QStringLiteral("scan.2026.JPG"), uuid), uuid + QStringLiteral(".jpg"));
}

} // namespace
