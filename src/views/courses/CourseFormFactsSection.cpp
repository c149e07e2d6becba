/*
 * Edits the basic facts of a course directly in the form's draft: each field starts from the
 * draft, and each change is written back at once. Name, code and type changes are also announced
 * by a signal, sent after the draft is written, so a listener can read the new value there. The
 * colour has two sources, the user's picker and the level of the chosen unit, which meet in one
 * setter; the last automatic colour is remembered to tell them apart.
 */
#include "views/courses/CourseFormFactsSection.h"

#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QToolButton>

#include "services/courses/CoursesViewModel.h"
#include "views/courses/CourseFormParts.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/TestId.h"

using CourseFormParts::dot;
using CourseFormParts::messageLabel;

namespace {

const QString codeTip
    = QStringLiteral("Le code officiel utilisé par l'école — il sert à retrouver le cours sur le serveur");

} // namespace

// The draft and the store are kept by reference and must outlive the section. Fields are filled
// before their change signals are connected, so building the form neither writes to the draft nor
// announces an edit.
CourseFormFactsSection::CourseFormFactsSection(
    CoursesViewModel& store, CourseDraft& draft, bool creating, QWidget* parent)
    : QGroupBox(QStringLiteral("Informations"), parent)
    , m_store(store)
    , m_draft(draft)
{
    // Set directly rather than through setSelectedColor, which needs the button made further down;
    // the draft's own colour text stays as it was until a colour is set.
    m_selectedColor = Colours::fromHex(m_draft.color, Colours::named(Colours::Named::Blue));
    auto* box = this;
    auto* form = new QFormLayout(box);
    m_name = TestId::set(new QLineEdit(m_draft.name, box), QStringLiteral("courses.form.name"));
    m_name->setFocus();
    form->addRow(QStringLiteral("Intitulé *"), m_name);
    // The code can be typed in this branch alone. When editing, m_code and m_codeErrorLabel stay
    // null, so code using them must test for that.
    if (creating) {
        m_code = TestId::set(new QLineEdit(m_draft.code, box), QStringLiteral("courses.form.code"));
        m_code->setToolTip(codeTip);
        form->addRow(QStringLiteral("Code de l'école *"), m_code);
        m_codeErrorLabel = messageLabel(QStringLiteral("courses.form.code-error"), box, true);
        form->addRow(QString(), m_codeErrorLabel);
        connect(m_code, &QLineEdit::textChanged, this, [this](const QString& text) {
            m_draft.code = text;
            Q_EMIT codeEdited();
        });
    } else {
        auto* fixed = TestId::set(new QLabel(m_draft.code, box), QStringLiteral("courses.form.code-fixed"));
        fixed->setTextFormat(Qt::PlainText);
        fixed->setToolTip(codeTip);
        form->addRow(QStringLiteral("Code de l'école"), fixed);
    }

    m_color = TestId::set(new QToolButton(box), QStringLiteral("courses.form.color"));
    m_color->setIcon(QIcon(dot(m_selectedColor)));
    m_color->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_color->setText(Colours::hexString(m_selectedColor));
    connect(m_color, &QToolButton::clicked, this, [this]() {
        // open() returns at once, so the dialog lives on the heap and deletes itself when closed.
        // colorSelected is sent on acceptance; cancelling leaves the colour unchanged.
        auto* picker = new QColorDialog(m_selectedColor, window());
        picker->setAttribute(Qt::WA_DeleteOnClose);
        picker->setWindowModality(Qt::WindowModal);
        connect(picker, &QColorDialog::colorSelected, this, &CourseFormFactsSection::setSelectedColor);
        picker->open();
    });
    form->addRow(QStringLiteral("Couleur"), m_color);

    m_type = TestId::set(new QComboBox(box), QStringLiteral("courses.form.type"));
    const std::pair<CourseType, const char*> types[] = {
        { CourseType::Atelier, "paintbrush.fill" },
        { CourseType::Technique, "wrench.and.screwdriver.fill" },
        { CourseType::Theorique, "book.fill" },
    };
    for (const auto& [type, icon] : types) {
        // The type's text form is stored as item data, so the draft's type is found by that data
        // and not by its position or its displayed label.
        m_type->addItem(Icons::icon(QString::fromLatin1(icon)), label(type), enumText(type));
    }
    m_type->setCurrentIndex(m_type->findData(enumText(m_draft.type)));
    connect(m_type, &QComboBox::currentIndexChanged, this, [this]() {
        m_draft.type = enumFromText<CourseType>(m_type->currentData().toString()).value_or(CourseType::Theorique);
        Q_EMIT typeChanged();
    });
    form->addRow(QStringLiteral("Type"), m_type);

    m_ects = TestId::set(new QSpinBox(box), QStringLiteral("courses.form.ects"));
    m_ects->setRange(0, 30);
    m_ects->setValue(m_draft.ects.value_or(0));
    m_ectsLabel = TestId::set(new QLabel(box), QStringLiteral("courses.form.ects-label"));
    form->addRow(m_ectsLabel, m_ects);
    m_hours = TestId::set(new QSpinBox(box), QStringLiteral("courses.form.hours"));
    m_hours->setRange(0, 300);
    m_hours->setSingleStep(5);
    m_hours->setValue(m_draft.totalHours.value_or(0));
    m_hoursLabel = TestId::set(new QLabel(box), QStringLiteral("courses.form.hours-label"));
    form->addRow(m_hoursLabel, m_hours);
    // 0 stands for "not set": choosing 0 clears the draft's value, choosing 6 stores 6. The hours
    // below follow the same rule.
    connect(m_ects, &QSpinBox::valueChanged, this, [this](int value) {
        m_draft.ects = value == 0 ? std::nullopt : std::optional<int>(value);
        refreshSteppers();
    });
    connect(m_hours, &QSpinBox::valueChanged, this, [this](int value) {
        m_draft.totalHours = value == 0 ? std::nullopt : std::optional<int>(value);
        refreshSteppers();
    });
    // The labels have no text yet and the values above were set before the connections, so the
    // first texts have to be asked for here.
    refreshSteppers();

    m_language = TestId::set(new QLineEdit(m_draft.language, box), QStringLiteral("courses.form.language"));
    form->addRow(QStringLiteral("Langue d'enseignement"), m_language);
    connect(m_name, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_draft.name = text;
        Q_EMIT nameEdited();
    });
    connect(m_language, &QLineEdit::textChanged, this, [this](const QString& text) { m_draft.language = text; });
}

// Without an error the label is emptied and hidden. When editing there is no such label and the
// call does nothing.
void CourseFormFactsSection::showCodeError(const std::optional<QString>& error)
{
    if (m_codeErrorLabel) {
        m_codeErrorLabel->setText(error.value_or(QString()));
        m_codeErrorLabel->setVisible(error.has_value());
    }
}

// Reads the draft and not the spin boxes, so the draft must be written first, as both handlers do.
// A missing value and 0 both read "Non défini" in the secondary colour.
void CourseFormFactsSection::refreshSteppers()
{
    const QString secondary = QStringLiteral("color: %1;").arg(Colours::secondary().name());
    const bool ects = m_draft.ects && *m_draft.ects > 0;
    m_ectsLabel->setText(
        QStringLiteral("Crédits ECTS : ") + (ects ? QString::number(*m_draft.ects) : QStringLiteral("Non défini")));
    m_ectsLabel->setStyleSheet(ects ? QString() : secondary);
    const bool hours = m_draft.totalHours && *m_draft.totalHours > 0;
    m_hoursLabel->setText(QStringLiteral("Volume (heures/année) : ")
        + (hours ? QString::number(*m_draft.totalHours) + QStringLiteral(" h") : QStringLiteral("Non défini")));
    m_hoursLabel->setStyleSheet(hours ? QString() : secondary);
}

// Keeps the selected colour, the draft's text and the button in step; an invalid colour changes
// none of them. It leaves m_autoSetColor alone, which is how followUnitColour notices a colour
// picked by hand.
void CourseFormFactsSection::setSelectedColor(const QColor& colour)
{
    if (!colour.isValid()) {
        return;
    }
    m_selectedColor = colour;
    m_draft.color = Colours::hexString(colour);
    m_color->setIcon(QIcon(dot(colour)));
    m_color->setText(m_draft.color);
}

QColor CourseFormFactsSection::levelColor(StudyLevel level)
{
    switch (level) {
    case StudyLevel::Bac1:
        return Colours::named(Colours::Named::Blue);
    case StudyLevel::Bac2:
        return Colours::named(Colours::Named::Teal);
    case StudyLevel::Bac3:
        return Colours::named(Colours::Named::Orange);
    }
    // Reached only by a value outside the three levels; it gets the same blue as Bac1.
    return Colours::named(Colours::Named::Blue);
}

// To be called after the draft's unit has changed. It does not test whether the form is creating
// or editing, so that choice is the caller's.
void CourseFormFactsSection::followUnitColour()
{
    // Example: a Bac1 unit sets blue and records it. If the user then picks red, red differs from
    // the recorded blue and a move to a Bac2 unit changes nothing; had blue been left, it would
    // turn teal.
    if (m_autoSetColor && m_selectedColor != *m_autoSetColor) {
        return; // picked by hand after the last automatic colour
    }
    const auto unit = m_store.teachingUnit(m_draft.teachingUnitId);
    // Without a unit or a level, the present colour and the recorded one both stay, so a later
    // unit with a level can still be followed.
    if (!unit || !unit->studyLevel) {
        return;
    }
    const QColor colour = levelColor(*unit->studyLevel);
    m_autoSetColor = colour;
    setSelectedColor(colour);
}
