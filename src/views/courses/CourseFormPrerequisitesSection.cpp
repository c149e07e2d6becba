/*
 * Keeps the list of chosen prerequisites and redraws the whole group from it after each add or
 * remove. The level of the draft's teaching unit decides both which targets count as stale and
 * which ones the menu offers. The draft is read afresh at each rebuild, so the form must call
 * rebuild() when the unit changes. Signals from the row buttons and menu entries lead back into
 * add() and remove(), which change the list first and then redraw.
 */
#include "views/courses/CourseFormPrerequisitesSection.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include "services/courses/CoursesViewModel.h"
#include "views/courses/CourseFormParts.h"
#include "views/courses/PrerequisiteLabel.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/ClickableCursor.h"
#include "views/widgets/TestId.h"

using CourseFormParts::clearLayout;
using CourseFormParts::secondaryLabel;

CourseFormPrerequisitesSection::CourseFormPrerequisitesSection(
    CoursesViewModel& store, const CourseDraft& draft, std::optional<QString> courseId, QWidget* parent)
    : QGroupBox(QStringLiteral("Prérequis"), parent)
    , m_store(store)
    , m_draft(draft)
    , m_courseId(std::move(courseId))
{
    m_prerequisiteRows = new QVBoxLayout(this);
}

// Replaces the list without redrawing, so the caller can set everything it has read and then call
// rebuild() once. Unlike add(), it doesn't filter duplicates or the course itself.
void CourseFormPrerequisitesSection::setTargets(const QList<PrerequisiteTarget>& targets)
{
    m_prerequisites = targets;
}

// None when the draft has no known unit, and also when the unit itself carries no level.
std::optional<StudyLevel> CourseFormPrerequisitesSection::courseLevel() const
{
    const auto unit = m_store.teachingUnit(m_draft.teachingUnitId);
    return unit ? unit->studyLevel : std::nullopt;
}

// A duplicate or the edited course itself is dropped without a redraw. While creating, m_courseId
// is none and the second test can't apply.
void CourseFormPrerequisitesSection::add(const PrerequisiteTarget& target)
{
    if (m_prerequisites.contains(target)) {
        return;
    }
    if (target.kind == PrerequisiteTarget::Kind::Course && m_courseId && target.id == *m_courseId) {
        return; // a course never requires itself
    }
    m_prerequisites.append(target);
    rebuild();
}

// Runs from the clicked signal of a button that rebuild() then takes away; clearLayout() deletes
// widgets later, so the button outlives its own signal.
void CourseFormPrerequisitesSection::remove(const PrerequisiteTarget& target)
{
    m_prerequisites.removeAll(target);
    rebuild();
}

// Draws one row per chosen target, then ends with either a hint or the add button. Both early
// returns come after the rows, so existing prerequisites can still be removed when no level is
// known.
void CourseFormPrerequisitesSection::rebuild()
{
    clearLayout(m_prerequisiteRows);
    const std::optional<StudyLevel> level = courseLevel();
    for (const PrerequisiteTarget& target : m_prerequisites) {
        const PrerequisiteLabel::Info info = PrerequisiteLabel::describe(target, m_store, level);
        // Created without a parent; adding it to the section's layout at the end of the loop gives
        // it one.
        auto* row
            = TestId::set(new QWidget, { QStringLiteral("courses.form.prerequisite"), PrerequisiteLabel::key(target) });
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        const QColor tint
            = Colours::named(info.tag == QLatin1String("UE") ? Colours::Named::Teal : Colours::Named::Green);
        QColor fill = tint;
        // The same hue at 15 % opacity: the alpha becomes 38 of 255, so the name written below
        // starts with #26. HexArgb is needed there because the plain name would drop the alpha.
        fill.setAlphaF(0.15);
        auto* tag = new QLabel(info.tag, row);
        tag->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 7px; padding: 2px 5px; "
                                          "font-size: 10px; font-weight: 600;")
                               .arg(tint.name(), fill.name(QColor::HexArgb)));
        line->addWidget(tag);
        auto* text = new QLabel(info.text, row);
        text->setTextFormat(Qt::PlainText);
        line->addWidget(text);
        if (info.isStale) {
            auto* warning = TestId::set(
                new QLabel(row), { QStringLiteral("courses.form.prerequisite-stale"), PrerequisiteLabel::key(target) });
            warning->setPixmap(
                Icons::drawn(QStringLiteral("exclamationmark.triangle.fill"), Colours::named(Colours::Named::Orange))
                    .pixmap(14, 14));
            warning->setToolTip(QStringLiteral("N'est plus du BAC précédent — le niveau de ce cours a changé"));
            line->addWidget(warning);
        }
        line->addStretch(1);
        auto* remove = TestId::set(new QToolButton(row),
            { QStringLiteral("courses.form.prerequisite-remove"), PrerequisiteLabel::key(target) });
        remove->setIcon(Icons::drawn(QStringLiteral("minus.circle.fill"), Colours::named(Colours::Named::Red)));
        remove->setAutoRaise(true);
        remove->setToolTip(QStringLiteral("Retirer ce prérequis"));
        ClickableCursor::apply(remove);
        // The target is captured by value because the loop variable is gone by the time of the
        // click. The explicit this-> is needed since the local button is also called remove.
        connect(remove, &QToolButton::clicked, this, [this, target]() { this->remove(target); });
        line->addWidget(remove);
        m_prerequisiteRows->addWidget(row);
    }

    const auto unit = m_store.teachingUnit(m_draft.teachingUnitId);
    const std::optional<StudyLevel> earlier = PrerequisiteLabel::previousLevel(level);
    // Without a unit and its level there is no level below to offer from, so the hint takes the
    // place of the menu.
    if (!unit || !level) {
        m_prerequisiteRows->addWidget(secondaryLabel(
            QStringLiteral("Choisissez d'abord une unité d'enseignement : les prérequis viennent du BAC précédent."),
            QStringLiteral("courses.form.prerequisites-hint"),
            nullptr));
        return;
    }
    // The lowest level has no level below it and gets a different hint, since choosing another
    // unit isn't what is lacking.
    if (!earlier) {
        m_prerequisiteRows->addWidget(secondaryLabel(QStringLiteral("Un cours de ") + StudyLevels::sectionTitle(*level)
                + QStringLiteral(" n'a pas de prérequis."),
            QStringLiteral("courses.form.prerequisites-hint"),
            nullptr));
        return;
    }
    CourseWritesStore::Candidates candidates = m_store.writes().prerequisiteCandidates(level, m_courseId);
    // Targets already chosen are taken out of the menu: with unit A chosen and units A and B as
    // candidates, only B is offered. Courses are filtered the same way below.
    candidates.units.removeIf(
        [this](const TeachingUnit& u) { return m_prerequisites.contains(PrerequisiteTarget::unit(u.id)); });
    candidates.courses.removeIf(
        [this](const Course& c) { return m_prerequisites.contains(PrerequisiteTarget::course(c.id)); });
    const QString earlierLabel = StudyLevels::sectionTitle(*earlier);
    auto* add = TestId::set(new QToolButton, QStringLiteral("courses.form.prerequisite-add"));
    add->setText(QStringLiteral("Ajouter un prérequis…"));
    add->setIcon(Icons::icon(QStringLiteral("plus")));
    add->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    add->setPopupMode(QToolButton::InstantPopup);
    add->setAutoRaise(true);
    ClickableCursor::apply(add);
    auto* menu = new QMenu(add);
    if (!candidates.units.isEmpty()) {
        menu->addSection(QStringLiteral("Unités d'enseignement — ") + earlierLabel);
        for (const TeachingUnit& u : candidates.units) {
            QAction* item = menu->addAction(u.code + QStringLiteral(" — ") + u.name);
            item->setObjectName(QStringLiteral("courses.form.prerequisite-add.unit:") + u.id);
            // Copied because the candidates are local to this call, while the action fires long
            // after it returns.
            const QString id = u.id;
            connect(item, &QAction::triggered, this, [this, id]() { this->add(PrerequisiteTarget::unit(id)); });
        }
    }
    if (!candidates.courses.isEmpty()) {
        menu->addSection(QStringLiteral("Cours — ") + earlierLabel);
        for (const Course& c : candidates.courses) {
            QAction* item = menu->addAction(c.code + QStringLiteral(" — ") + c.name);
            item->setObjectName(QStringLiteral("courses.form.prerequisite-add.course:") + c.id);
            const QString id = c.id;
            connect(item, &QAction::triggered, this, [this, id]() { this->add(PrerequisiteTarget::course(id)); });
        }
    }
    add->setMenu(menu);
    // When everything has been chosen the button stays visible but disabled, and its tooltip says
    // why.
    const bool none = candidates.units.isEmpty() && candidates.courses.isEmpty();
    add->setEnabled(!none);
    add->setToolTip(none ? QStringLiteral("Tout le ") + earlierLabel + QStringLiteral(" est déjà en prérequis")
                         : QStringLiteral("Choisir un cours ou une unité d'enseignement du ") + earlierLabel);
    // A nested layout rather than a widget; clearLayout() goes into it on the next rebuild to
    // remove the button.
    auto* line = new QHBoxLayout;
    line->addWidget(add);
    line->addStretch(1);
    m_prerequisiteRows->addLayout(line);
}
