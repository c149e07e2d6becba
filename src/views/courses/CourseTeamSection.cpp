/*
 * Lays out a course's teachers as one row of avatar, display name and address per member, or a
 * single grey line when the team is empty. The rows are built once, in the constructor, from the
 * team passed in, so a changed team needs a new section. With a navigate callback each row is a
 * button that passes its teacher's id to it; without one the rows are plain widgets. boxed()
 * builds a section and wraps it in a titled group.
 */
#include "views/courses/CourseTeamSection.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "models/courses/CourseTeam.h"
#include "services/courses/CoursesViewModel.h"
#include "services/programme/YearService.h"
#include "views/courses/CourseDetailParts.h"
#include "views/style/Colours.h"
#include "views/widgets/ClickableCursor.h"
#include "views/widgets/PersonAvatarView.h"
#include "views/widgets/TestId.h"
#include "views/widgets/TextFit.h"

using namespace CourseDetailParts;

CourseTeamSection::CourseTeamSection(
    const QList<TeamMember>& team, CoursesViewModel& store, Navigate navigate, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_navigate(std::move(navigate))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(8);
    if (team.isEmpty()) {
        auto* empty = TestId::set(plainLabel(QStringLiteral("Aucun enseignant assigné à ce cours cette année."), this),
            QStringLiteral("courses.detail.team-empty"));
        empty->setStyleSheet(colourStyle(Colours::secondary()));
        column->addWidget(empty);
    }
    for (const TeamMember& member : team) {
        const Teacher& teacher = member.teacher;
        QWidget* row = nullptr;
        RowButton* button = nullptr;
        if (m_navigate) {
            button = new RowButton(this);
            ClickableCursor::apply(button);
            // The id is copied because the click comes after the constructor has returned, when
            // the caller's team list, and `teacher` with it, may be gone.
            const QString id = teacher.id;
            connect(button, &QAbstractButton::clicked, this, [this, id]() { m_navigate(id); });
            row = button;
        } else {
            row = new QWidget(this);
        }
        TestId::set(row, { QStringLiteral("courses.team"), teacher.id });
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        auto* avatar = new PersonAvatarView(row);
        avatar->setAvatarSize(28);
        avatar->setInitials(teacher.initials());
        avatar->setColors(withAlpha(Colours::named(Colours::Named::Mint), 0.8), Qt::white);
        avatar->setStoredPhotoPath(teacher.photo);
        line->addWidget(avatar);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        // An inactive date that is set but empty counts as still active, so the name then keeps
        // its normal colour.
        const bool inactive = teacher.inactiveSince && !teacher.inactiveSince->isEmpty();
        auto* name = plainLabel(
            CourseTeam::memberLabel(
                Teacher::formatDisplayName(teacher.firstName, teacher.lastName, std::nullopt, m_store.settings()),
                member.link,
                teacher.inactiveSince),
            row);
        if (inactive) {
            name->setStyleSheet(colourStyle(Colours::secondary()));
        }
        // In a narrow page the name wraps and the address breaks before its "@" and dots.
        name->setWordWrap(true);
        texts->addWidget(name);
        if (teacher.email && !teacher.email->isEmpty()) {
            auto* mail = plainLabel(TextFit::breakableAddress(*teacher.email), row);
            // The label shows a text prepared for line breaks; the accessible name keeps the
            // address exactly as stored.
            mail->setAccessibleName(*teacher.email);
            mail->setWordWrap(true);
            mail->setStyleSheet(colourStyle(Colours::secondary()) + QStringLiteral(" font-size: 11px;"));
            texts->addWidget(mail);
        }
        line->addLayout(texts, 1);
        if (button) {
            line->addWidget(chevron());
            // Sealing comes last, once the avatar, the texts and the chevron are all in the
            // button's layout.
            button->seal();
        }
        column->addWidget(row);
    }
}

QWidget* CourseTeamSection::boxed(const QList<TeamMember>& team, CoursesViewModel& store, Navigate navigate)
{
    // With a viewed year labelled "2025-2026" the title reads "Enseignants — 2025-2026"; with no
    // viewed year, or an empty label, it is just "Enseignants".
    const auto year = store.years().viewingYear();
    auto* section = new CourseTeamSection(team, store, std::move(navigate));
    return groupBox(
        year && !year->label.isEmpty() ? QStringLiteral("Enseignants — ") + year->label : QStringLiteral("Enseignants"),
        section);
}
