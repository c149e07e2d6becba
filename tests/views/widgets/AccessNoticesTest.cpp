/*
 * Checks the small notices that tell a user who may change a course: the strip above a page, the
 * label naming its teachers, and the note for administrators. The fixture fills a school year,
 * then builds an access service over it whose synchronisation state, year and date are fixed by
 * the test. Widgets take their state from that service, so makeAccess has to run before a strip or
 * an owner label is created, and refresh publishes the rights they follow. Besides comparing texts
 * and kinds, the tests save renders of the widgets.
 */
#include <memory>

#include <gtest/gtest.h>

#include <QLabel>
#include <QVBoxLayout>

#include "services/access/EditAccess.h"
#include "support/SchoolFixture.h"
#include "support/TestSupport.h"
#include "views/widgets/AdminOnlyNote.h"
#include "views/widgets/CourseAccessStrip.h"
#include "views/widgets/CourseOwnerLabel.h"

namespace {

using StripKind = EditRights::Strip::Kind;

// A current year with a course of A and B, a course of A, B and C, and a course of
// the personal teacher M.
class AccessNoticesTest : public SchoolFixture
{
protected:
    // The order follows the references: the year first, then teachers and courses, then the links
    // that join them by id.
    void SetUp() override
    {
        SchoolFixture::SetUp();
        m_year = addYear(QStringLiteral("2025-2026"), true);
        addPeriod(QStringLiteral("p1"), m_year, QStringLiteral("2025-09-01"), QStringLiteral("2026-06-30"));
        const QString a = addTeacher(QStringLiteral("Ada"), QStringLiteral("Lovelace"));
        const QString b = addTeacher(QStringLiteral("Blaise"), QStringLiteral("Pascal"));
        const QString c = addTeacher(QStringLiteral("Carl"), QStringLiteral("Gauss"));
        m_me = addTeacher(QStringLiteral("Marie"), QStringLiteral("Curie"));
        m_twoTeachers = addCourse(m_year, QStringLiteral("Dessin"), QStringLiteral("DES"));
        link(m_twoTeachers, a, m_year, QStringLiteral("titulaire"));
        link(m_twoTeachers, b, m_year, QStringLiteral("suppleant"));
        m_threeTeachers = addCourse(m_year, QStringLiteral("Histoire"), QStringLiteral("HIS"));
        link(m_threeTeachers, a, m_year, QStringLiteral("titulaire"));
        link(m_threeTeachers, b, m_year, QStringLiteral("suppleant"));
        // The date on this link is earlier than the fixed current date of 2025-10-01, and the
        // owner label is expected to name all three teachers.
        link(m_threeTeachers, c, m_year, QStringLiteral("suppleant"), QStringLiteral("2025-09-10"));
        m_mine = addCourse(m_year, QStringLiteral("Chimie"), QStringLiteral("CHI"));
        link(m_mine, m_me, m_year, QStringLiteral("titulaire"));
        // A second teacher on the user's own course makes sure that the "Mon cours" badge wins
        // over a list of names.
        link(m_mine, a, m_year, QStringLiteral("titulaire"));
        // Identifies the user on this device; the owner label test relies on it without any
        // synchronised identity.
        m_settings.setString(QStringLiteral("app.personalTeacherId"), m_me);

        // A fixed width keeps line wrapping the same in every saved render.
        m_window.setFixedWidth(560);
        // Passing the window as parent installs the layout on it, which add() depends on.
        new QVBoxLayout(&m_window);
    }

    // Builds a fresh service and replaces the previous one. The synchronisation flag is copied
    // into the callback, so changing it takes another call. The date is constant and lies inside
    // the period p1, which keeps the results independent of the day the tests run. Nothing is
    // refreshed here, which lets a test look at the state before the first publication.
    void makeAccess(bool synchronised)
    {
        EditAccess::Inputs inputs { [synchronised]() { return synchronised; },
            [this]() { return std::optional<QString>(m_year); },
            []() { return QStringLiteral("2025-10-01"); } };
        m_access = std::make_unique<EditAccess>(fixedQueue(*m_queue), m_settings, inputs);
    }
    void refresh() { TestSupport::await(m_access->refresh()); }
    // Puts a widget into the window's layout and hands it back with its own type, so creation and
    // use fit on one line. The window, as parent, deletes it.
    template <typename W> W* add(W* widget)
    {
        m_window.layout()->addWidget(widget);
        return widget;
    }
    CourseAccessStrip* strip(const QString& table, const QString& course, bool rowLocalOnly = false)
    {
        return add(new CourseAccessStrip(table, course, rowLocalOnly, *m_access, &m_window));
    }
    CourseOwnerLabel* owner(const QString& course, const std::optional<QString>& year)
    {
        return add(new CourseOwnerLabel(course, year, *m_access, &m_window));
    }
    // The text on screen: that of the widget's one label holding text.
    static QString labelText(QWidget* widget)
    {
        // Labels without text are passed over, since a notice may hold others; the result is an
        // empty string if none has text.
        for (const QLabel* label : widget->findChildren<QLabel*>()) {
            if (!label->text().isEmpty()) {
                return label->text();
            }
        }
        return {};
    }

    QString m_year;
    QString m_me;
    QString m_twoTeachers;
    QString m_threeTeachers;
    QString m_mine;
    QWidget m_window;
    std::unique_ptr<EditAccess> m_access;
};

// Until rights have been published the strip takes the restrictive side: it reads as a course
// without teachers although two are linked, and the owner label stays hidden rather than show
// anything.
TEST_F(AccessNoticesTest, BeforeTheFirstRefreshTheOrangeStripShows)
{
    makeAccess(false);
    auto* shown = strip(QStringLiteral("grades"), m_twoTeachers);
    auto* label = owner(m_twoTeachers, m_year);
    EXPECT_FALSE(shown->isHidden());
    ASSERT_TRUE(shown->strip());
    EXPECT_EQ(shown->strip()->kind, StripKind::ReadOnlyCourse);
    EXPECT_EQ(labelText(shown), QStringLiteral("Cours sans enseignant — consultation seulement"));
    // Screen readers must get the same sentence as the one displayed.
    EXPECT_EQ(shown->accessibleName(), labelText(shown));
    EXPECT_TRUE(label->isHidden());
    EXPECT_TRUE(TestSupport::saveRender(*shown, QStringLiteral("access-strip-before-refresh")));

    // The widget created earlier updates itself; the test does not build a new one.
    refresh(); // offline: the strip goes away at the publication
    EXPECT_TRUE(shown->isHidden());
    EXPECT_EQ(shown->strip(), std::nullopt);
}

TEST_F(AccessNoticesTest, AdministratorSeesTheBlueStripOnACourseOfOthers)
{
    // The row has to be in the store before the refresh that reads the rights.
    exec(QStringLiteral("INSERT INTO sync_state (key, value) VALUES ('caller_is_admin', '1')"));
    makeAccess(true);
    refresh();
    // Created after the refresh, the strip must show the published state at once, without waiting
    // for another one.
    auto* shown = strip(QStringLiteral("evaluations"), m_twoTeachers);
    ASSERT_TRUE(shown->strip());
    EXPECT_EQ(shown->strip()->kind, StripKind::AdminOverride);
    EXPECT_EQ(labelText(shown),
        QStringLiteral("Cours de Ada Lovelace et Blaise Pascal — vous pouvez le modifier en tant qu'administrateur"));
    EXPECT_TRUE(TestSupport::saveRender(*shown, QStringLiteral("access-strip-admin")));
}

TEST_F(AccessNoticesTest, NothingIsDrawnForALocalRowOrOffline)
{
    // The fourth combination, synchronised with a shared row, is left out because a strip may
    // appear there, as in the administrator test.
    const struct
    {
        bool synchronised;
        bool rowLocalOnly;
    } cases[] = { { true, true }, { false, false }, { false, true } };
    for (const auto& c : cases) {
        makeAccess(c.synchronised);
        refresh();
        auto* shown = strip(QStringLiteral("attendance_records"), m_twoTeachers, c.rowLocalOnly);
        EXPECT_TRUE(shown->isHidden()) << c.synchronised << c.rowLocalOnly;
        EXPECT_EQ(shown->strip(), std::nullopt);
        delete shown; // it follows this case's service only
    }
}

// Runs offline, where the strip disappears: the label tells who teaches the course and does not
// depend on synchronisation.
TEST_F(AccessNoticesTest, OwnerLabelShowsTheBadgeOrTheNames)
{
    makeAccess(false);
    refresh();
    // The last case is the user's own course without a year, which must show nothing, not even the
    // badge.
    const struct
    {
        QString course;
        std::optional<QString> year;
        CourseOwnerLabel::Shown shown;
        QString text;
    } cases[] = {
        { m_mine, m_year, CourseOwnerLabel::Shown::MyCourse, "Mon cours" },
        { m_threeTeachers, m_year, CourseOwnerLabel::Shown::Names, "par Ada Lovelace, Blaise Pascal et Carl Gauss" },
        { m_twoTeachers, m_year, CourseOwnerLabel::Shown::Names, "par Ada Lovelace et Blaise Pascal" },
        { m_mine, std::nullopt, CourseOwnerLabel::Shown::Nothing, QString() },
    };
    // Identifies the case in failure messages and keeps the render names distinct.
    int index = 0;
    for (const auto& c : cases) {
        auto* label = owner(c.course, c.year);
        EXPECT_EQ(label->shown(), c.shown) << index;
        EXPECT_EQ(label->text(), c.text) << index;
        EXPECT_EQ(label->isHidden(), c.shown == CourseOwnerLabel::Shown::Nothing) << index;
        // A hidden label has nothing to draw, so it is not rendered.
        if (c.shown != CourseOwnerLabel::Shown::Nothing) {
            EXPECT_TRUE(TestSupport::saveRender(*label, QStringLiteral("course-owner-label-%1").arg(index)));
        }
        ++index;
    }
}

// The note takes no access service, so neither makeAccess nor refresh is needed.
TEST_F(AccessNoticesTest, AdminOnlyNoteText)
{
    auto* note = add(new AdminOnlyNote(&m_window));
    EXPECT_EQ(labelText(note), QStringLiteral("Modification réservée à l'administration"));
    EXPECT_TRUE(TestSupport::saveRender(*note, QStringLiteral("admin-only-note")));
}

// Puts the notices in one window for a combined picture; the only expectation is that the render
// is saved, the texts being compared in the tests above.
TEST_F(AccessNoticesTest, AllNoticesTogether)
{
    exec(QStringLiteral("INSERT INTO sync_state (key, value) VALUES ('caller_is_admin', '0')"));
    exec(QStringLiteral("INSERT INTO sync_state (key, value) VALUES ('caller_permissions', '2')"));
    // The teacher id is known only at run time, so it is bound as a parameter. It makes the
    // synchronised caller the same person as the personal teacher set in SetUp.
    exec(QStringLiteral("INSERT INTO sync_state (key, value) VALUES ('caller_teacher_id', ?)"), { m_me });
    makeAccess(true);
    refresh();
    add(new AdminOnlyNote(&m_window));
    strip(QStringLiteral("grades"), m_mine); // missing evaluation bit
    strip(QStringLiteral("grades"), m_twoTeachers); // a course of others
    owner(m_mine, m_year);
    owner(m_threeTeachers, m_year);
    m_window.show();
    EXPECT_TRUE(TestSupport::saveRender(m_window, QStringLiteral("access-notices")));
}

} // namespace
