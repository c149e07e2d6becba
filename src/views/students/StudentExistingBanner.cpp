#include "views/students/StudentExistingBanner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "models/students/StudentTexts.h"
#include "views/style/Colours.h"
#include "views/widgets/PersonAvatarView.h"
#include "views/widgets/PlainToolTip.h"
#include "views/widgets/TestId.h"

namespace {

QLabel* plainLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

StudentExistingBanner::StudentExistingBanner(Facts facts, QWidget* parent)
    : QFrame(parent)
    , m_facts(std::move(facts))
{
    TestId::set(this, QStringLiteral("students.form.existing"));
    hide();
}

void StudentExistingBanner::showMatch(const std::optional<ExistingStudentMatch>& existing, bool creating)
{
    qDeleteAll(children());
    if (!existing) {
        hide();
        return;
    }
    const ExistingStudentMatch& match = *existing;
    const QColor colour = match.reason == ExistingStudentMatch::Reason::Code ? Colours::named(Colours::Named::Orange)
                                                                             : palette().color(QPalette::Highlight);
    setStyleSheet(QStringLiteral("#students\\.form\\.existing { background: %1; border: 1px solid %2; "
                                 "border-radius: 8px; }")
                      .arg(Colours::withOpacity(colour, 0.08).name(QColor::HexArgb),
                          Colours::withOpacity(colour, 0.35).name(QColor::HexArgb)));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(10);
    auto* avatar = new PersonAvatarView(this);
    avatar->setAvatarSize(36);
    avatar->setInitials(match.student.initials());
    const QColor accent = palette().color(QPalette::Highlight);
    avatar->setColors(Colours::withOpacity(accent, 0.2), accent);
    avatar->setStoredPhotoPath(match.student.photoPath);
    row->addWidget(avatar, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(5);
    QLabel* title = plainLabel(StudentTexts::bannerTitle(creating, match.student.gender));
    QFont bold = title->font();
    bold.setWeight(QFont::DemiBold);
    title->setFont(bold);
    column->addWidget(title);
    column->addWidget(plainLabel(StudentTexts::bannerIdentity(match)));
    QLabel* detail = plainLabel(StudentTexts::bannerDetail(match, m_facts.viewedYearLabel));
    detail->setWordWrap(true);
    column->addWidget(detail);
    if (creating) {
        auto* actions = new QHBoxLayout;
        actions->setSpacing(8);
        if (match.enrolledInViewedYear) {
            auto* show = new QPushButton(QStringLiteral("Afficher sa fiche"));
            TestId::set(show, QStringLiteral("students.form.existing.show"));
            show->setEnabled(!match.hiddenByActiveOptions && m_facts.canOpenStudents);
            connect(show, &QPushButton::clicked, this, [this, id = match.student.id]() { Q_EMIT showRequested(id); });
            actions->addWidget(show);
        } else if (m_facts.hasYear) {
            const QString year = m_facts.viewedYearLabel;
            auto* enroll = new QPushButton((match.student.isArchived ? QStringLiteral("Réactiver et inscrire en ")
                                                                     : QStringLiteral("L'inscrire en "))
                + year);
            TestId::set(enroll, QStringLiteral("students.form.existing.enroll"));
            enroll->setToolTip(PlainToolTip::from(QStringLiteral("Ajoute une inscription en ") + year
                + QStringLiteral(" avec la promotion et l'option choisies ici, puis ouvre sa fiche")));
            connect(enroll, &QPushButton::clicked, this, [this, match]() { Q_EMIT enrollRequested(match); });
            actions->addWidget(enroll);
            if (match.lastYearId && !match.hiddenByActiveOptions && m_facts.canOpenStudents) {
                auto* open = new QPushButton(QStringLiteral("Ouvrir sa fiche"));
                TestId::set(open, QStringLiteral("students.form.existing.open"));
                open->setToolTip(PlainToolTip::from(QStringLiteral("Ouvre sa fiche dans l'année ")
                    + match.lastYearLabel.value_or(QString()) + QStringLiteral(" pour la mettre à jour")));
                connect(open, &QPushButton::clicked, this, [this, id = match.student.id, year = match.lastYearId]() {
                    Q_EMIT openRequested(id, year);
                });
                actions->addWidget(open);
            }
        }
        auto* other = new QPushButton(QStringLiteral("C'est une autre personne"));
        TestId::set(other, QStringLiteral("students.form.existing.other"));
        other->setToolTip(match.reason == ExistingStudentMatch::Reason::Code
                ? QStringLiteral("Deux étudiants ne peuvent pas partager un code : saisissez-en un autre")
                : QStringLiteral("Ignorer cet avertissement et créer un nouvel étudiant"));
        connect(other, &QPushButton::clicked, this, &StudentExistingBanner::otherPersonRequested);
        actions->addWidget(other);
        actions->addStretch();
        column->addLayout(actions);
    }
    row->addLayout(column, 1);
    show();
}
