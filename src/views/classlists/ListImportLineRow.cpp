/*
 * Shows one line of the imported list and lets the user include it, correct it or settle a
 * namesake. The constructor builds the widgets that suit the line's status, and refresh then
 * adjusts what can change while the row lives. m_line is the row's working copy: ticking, choosing
 * and typing a name update it and emit edited with the whole line. A corrected code, or corrected
 * names on an error line, leave through rowCorrected instead, once editing is finished.
 */
#include "views/classlists/ListImportLineRow.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include "views/classlists/ListImportWidgets.h"
#include "views/widgets/SegmentedPicker.h"
#include "views/widgets/TestId.h"

namespace {

using Kind = ListImportLine::Kind;
using Decision = ListImportLine::Decision;

constexpr double kDimmedOpacity = 0.55;

// Expects a font sized in points, since Qt reports -1 as the point size of a font set in pixels. A
// 13-point base at 0.85 gives 11.05 points.
QFont smaller(const QFont& base, double factor)
{
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * factor);
    return font;
}

// Coloured through the palette rather than a style sheet, for the same cost reason as Badge, and
// kept as plain text because notes and messages may hold any characters.
QLabel* smallText(const QString& text, const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(smaller(label->font(), 0.85));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

// `secondary` wins over the named colour, so a label marked secondary is drawn in the secondary
// colour whatever its `colour` says.
QColor colourOf(const ListImportLineRow::Label& label, const QPalette& palette)
{
    return label.secondary ? Colours::secondary(palette) : Colours::named(label.colour, palette);
}

// A capsule: the text in the colour, on a fill of the colour at `fill` opacity. Drawn
// by the label itself: a style sheet on every row of a long list costs seconds.
class Badge : public QLabel
{
public:
    Badge(const QString& text, const QColor& colour, double fill, QWidget* parent)
        : QLabel(text, parent)
        , m_back(Colours::withOpacity(colour, fill))
    {
        setTextFormat(Qt::PlainText);
        QFont font = smaller(this->font(), 0.75);
        font.setWeight(QFont::Medium);
        setFont(font);
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, colour);
        setPalette(palette);
        // These margins are the capsule's padding: QLabel keeps its text inside them while the
        // fill covers the whole widget. The fixed policy below stops a layout from stretching the
        // capsule.
        setContentsMargins(6, 2, 6, 2);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        {
            // The inner block ends this painter before QLabel::paintEvent opens its own, as a
            // widget may have only one active painter at a time. The fill must come first so that
            // the text lies on top.
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(m_back);
            // The half-pixel inset keeps the smoothed edge inside the widget. A label 18 pixels
            // high gives a box of 17 and a radius of 8.5, which makes the ends half circles.
            const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
            painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        }
        QLabel::paintEvent(event);
    }

private:
    QColor m_back;
};

QLabel* badge(const ListImportLineRow::Label& label, double fill, const QString& testId, QWidget* parent)
{
    auto* badge = new Badge(label.text, colourOf(label, parent->palette()), fill, parent);
    TestId::set(badge, testId);
    return badge;
}

} // namespace

ListImportLineRow::ListImportLineRow(const ListImportLine& line, QWidget* parent)
    : QWidget(parent)
    , m_line(line)
{
    TestId::set(this, { QStringLiteral("students.import.line"), QString::number(m_line.id) });
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 3, 4, 3);
    row->setSpacing(10);

    m_include = new QCheckBox(this);
    TestId::set(m_include, { QStringLiteral("students.import.include"), QString::number(m_line.id) });
    m_include->setAccessibleName(QStringLiteral("Importer ") + namesText(m_line));
    // Set before the signal is connected, so that building a row does not emit edited.
    m_include->setChecked(m_line.included);
    // An error line and an already enrolled one cannot be ticked or unticked by hand.
    m_include->setEnabled(m_line.status.kind != Kind::Error && m_line.status.kind != Kind::AlreadyEnrolled);
    connect(m_include, &QCheckBox::toggled, this, &ListImportLineRow::onIncludedToggled);
    row->addWidget(m_include, 0, Qt::AlignTop);

    auto* number = smallText(QString::number(m_line.number), Colours::secondary(palette()), this);
    number->setWordWrap(false);
    number->setFixedWidth(22);
    number->setAlignment(Qt::AlignRight | Qt::AlignTop);
    row->addWidget(number, 0, Qt::AlignTop);

    // A namesake's stored code beside the list's, which "Même personne" gives it.
    if (m_line.status.kind == Kind::SameName && m_line.existing) {
        auto* stored = new QLabel(storedCodeText(m_line), this);
        TestId::set(stored, { QStringLiteral("students.import.stored-code"), QString::number(m_line.id) });
        stored->setTextFormat(Qt::PlainText);
        stored->setFont(ListImportWidgets::codeFont(font()));
        stored->setAccessibleName(QStringLiteral("Code dans Quillbrook"));
        row->addWidget(stored, 0, Qt::AlignTop | Qt::AlignVCenter);
    }

    // The code as read, to be corrected where recognition misread it.
    m_code = new QLineEdit(m_line.code, this);
    TestId::set(m_code, { QStringLiteral("students.import.code"), QString::number(m_line.id) });
    m_code->setAccessibleName(QStringLiteral("Code"));
    m_code->setFont(ListImportWidgets::codeFont(font()));
    // Wide enough for eight capital Ms in the code font, plus 12 pixels for the frame; a longer
    // code scrolls inside the field.
    m_code->setFixedWidth(QFontMetrics(m_code->font()).horizontalAdvance(QStringLiteral("MMMMMMMM")) + 12);
    connect(m_code, &QLineEdit::editingFinished, this, &ListImportLineRow::onCorrectionFinished);
    row->addWidget(m_code, 0, Qt::AlignTop);

    // The texts wrap so that the row keeps to the list's width and the namesake
    // choice at its end stays whole.
    auto* details = new QWidget(this);
    // Ignored makes the layout disregard this column's preferred width, so a long name or note
    // wraps instead of widening the row.
    details->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(details);
    column->setSpacing(3);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(buildNames(details));
    column->addWidget(buildStatusRow(details));
    for (const QString& note : m_line.notes) {
        column->addWidget(smallText(note, Colours::secondary(palette()), details));
    }
    row->addWidget(details, 1);
    row->addSpacing(8);

    // Only a namesake line gets this picker, which is why refresh tests m_decision before using
    // it.
    if (m_line.status.kind == Kind::SameName) {
        m_decision = new SegmentedPicker(
            TestId::id({ QStringLiteral("students.import.decision"), QString::number(m_line.id) }),
            { QStringLiteral("Même personne"), QStringLiteral("Autre personne") },
            this);
        m_decision->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        const QString help = QStringLiteral("Même personne : lui donner le code de la liste et l'inscrire. "
                                            "Autre personne : créer un nouvel étudiant.");
        m_decision->setToolTip(help);
        // The help is set on each segment as well, so that it also appears when the pointer rests
        // on one of them.
        for (int i = 0; i < m_decision->count(); ++i) {
            m_decision->segment(i)->setToolTip(help);
        }
        connect(m_decision, &SegmentedPicker::selectionChanged, this, &ListImportLineRow::onDecisionPicked);
        row->addWidget(m_decision, 0, Qt::AlignTop);
    }

    // The names as last reported, against which onCorrectionFinished looks for a change.
    m_corrected = { m_line.lastName, m_line.firstName };
    // One effect is kept for the life of the row at a fixed opacity; refresh switches it on and
    // off instead of changing the value.
    m_dim = new QGraphicsOpacityEffect(this);
    m_dim->setOpacity(kDimmedOpacity);
    setGraphicsEffect(m_dim);
    refresh();
}

// An already enrolled line keeps its full strength although it is not included, since there is
// nothing left to import for it.
bool ListImportLineRow::isDimmed() const
{
    return !m_line.included && m_line.status.kind != Kind::AlreadyEnrolled;
}

// The switch has no default, so that a compiler which checks enum switches can point out a Kind
// added later. The return after it covers a value outside the enum with an empty label.
ListImportLineRow::Label ListImportLineRow::statusLabel(const ListImportLine::Status& status)
{
    switch (status.kind) {
    case Kind::New:
        return { QStringLiteral("Nouveau"), Colours::Named::Green };
    case Kind::Returning:
        return { QStringLiteral("Réinscription"), Colours::Named::Blue };
    case Kind::AlreadyEnrolled:
        return { QStringLiteral("Déjà inscrit·e"), Colours::Named::Grey, true };
    case Kind::SameName:
        return { QStringLiteral("Même nom, autre code"), Colours::Named::Purple };
    case Kind::OtherGroup:
        return { QStringLiteral("Promotion différente"), Colours::Named::Orange };
    case Kind::Error:
        return { QStringLiteral("Erreur"), Colours::Named::Red };
    }
    return { QString(), Colours::Named::Grey, true };
}

// Empty while the outcome is pending, which buildStatusRow takes as no badge at all. The wording
// comes from the overload of `label` for outcomes, and only the colour is chosen here.
std::optional<ListImportLineRow::Label> ListImportLineRow::outcomeLabel(EnrollmentOutcome outcome)
{
    switch (outcome) {
    case EnrollmentOutcome::Pending:
        return std::nullopt;
    case EnrollmentOutcome::Passed:
        return Label { label(outcome), Colours::Named::Green };
    case EnrollmentOutcome::Deferred:
        return Label { label(outcome), Colours::Named::Orange };
    case EnrollmentOutcome::Failed:
        return Label { label(outcome), Colours::Named::Red };
    case EnrollmentOutcome::Dropped:
        return Label { label(outcome), Colours::Named::Grey };
    }
    return std::nullopt;
}

QString ListImportLineRow::otherGroupText(const std::optional<ClassGroup>& group)
{
    return QStringLiteral("inscrit·e en ") + (group ? group->shortName() : QStringLiteral("sans promotion"));
}

// A stored code "A12" gives "A12 →", the arrow pointing at the code field that follows in the row.
// Without an existing student the text is empty.
QString ListImportLineRow::storedCodeText(const ListImportLine& line)
{
    return line.existing ? line.existing->internalCode + QStringLiteral(" →") : QString();
}

// Only the last name is put in capitals: "nom" and "Prénom" give "NOM Prénom".
QString ListImportLineRow::namesText(const ListImportLine& line)
{
    return line.lastName.toUpper() + QLatin1Char(' ') + line.firstName;
}

// Builds both forms of the name, the two fields and the plain text, in one box. refresh shows
// exactly one of them, so a changed decision swaps them without rebuilding the row.
QWidget* ListImportLineRow::buildNames(QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    m_fields = new QWidget(box);
    auto* fields = new QHBoxLayout(m_fields);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setSpacing(6);
    m_lastName = new QLineEdit(m_line.lastName, m_fields);
    TestId::set(m_lastName, { QStringLiteral("students.import.last-name"), QString::number(m_line.id) });
    m_lastName->setPlaceholderText(QStringLiteral("Nom"));
    m_lastName->setAccessibleName(QStringLiteral("Nom"));
    m_lastName->setFixedWidth(150);
    m_firstName = new QLineEdit(m_line.firstName, m_fields);
    TestId::set(m_firstName, { QStringLiteral("students.import.first-name"), QString::number(m_line.id) });
    m_firstName->setPlaceholderText(QStringLiteral("Prénom"));
    m_firstName->setAccessibleName(QStringLiteral("Prénom"));
    m_firstName->setFixedWidth(130);
    fields->addWidget(m_lastName);
    fields->addWidget(m_firstName);
    fields->addStretch(1);
    // textEdited fires for the user's typing and not for setText, so m_line and the receiver
    // follow each keystroke without the row answering its own changes.
    connect(m_lastName, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_line.lastName = text;
        Q_EMIT edited(m_line);
    });
    connect(m_firstName, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_line.firstName = text;
        Q_EMIT edited(m_line);
    });
    // A row the list could not import as read is read again once its names are corrected.
    if (m_line.status.kind == Kind::Error) {
        connect(m_lastName, &QLineEdit::editingFinished, this, &ListImportLineRow::onCorrectionFinished);
        connect(m_firstName, &QLineEdit::editingFinished, this, &ListImportLineRow::onCorrectionFinished);
    }
    m_namesText = new QLabel(box);
    TestId::set(m_namesText, { QStringLiteral("students.import.names"), QString::number(m_line.id) });
    m_namesText->setTextFormat(Qt::PlainText);
    m_namesText->setWordWrap(true);
    layout->addWidget(m_fields);
    layout->addWidget(m_namesText);
    return box;
}

// Built once from the line as it was given: refresh does not touch these widgets, so a new status,
// message or outcome needs a new row.
QWidget* ListImportLineRow::buildStatusRow(QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    const QString id = QString::number(m_line.id);
    row->addWidget(
        badge(statusLabel(m_line.status), 0.15, TestId::id({ QStringLiteral("students.import.status"), id }), box));
    if (m_line.status.kind == Kind::Error) {
        row->addWidget(smallText(m_line.status.message, Colours::named(Colours::Named::Red, palette()), box));
    }
    if (m_line.status.kind == Kind::OtherGroup) {
        row->addWidget(smallText(otherGroupText(m_line.status.group), Colours::secondary(palette()), box));
    }
    // The outcome belongs to the last enrolment, so its badge is considered only when there is one
    // to show beside it.
    if (m_line.lastEnrolment) {
        row->addWidget(smallText(*m_line.lastEnrolment, Colours::secondary(palette()), box));
        if (const auto outcome = outcomeLabel(m_line.lastOutcome)) {
            row->addWidget(badge(*outcome, 0.18, TestId::id({ QStringLiteral("students.import.outcome"), id }), box));
        }
    }
    row->addStretch(1);
    return box;
}

void ListImportLineRow::refresh()
{
    // The names can be edited where they will be written for a new student, or where the line has
    // to be corrected before it can be read. Otherwise they are shown as text.
    const bool fields = m_line.createsStudent() || m_line.status.kind == Kind::Error;
    m_fields->setVisible(fields);
    m_namesText->setVisible(!fields);
    m_namesText->setText(namesText(m_line));
    if (m_decision) {
        switch (m_line.decision) {
        case Decision::Undecided:
            // No segment is selected while the choice is open, so that neither answer looks like a
            // default.
            m_decision->setSelection(std::nullopt);
            break;
        case Decision::SamePerson:
            m_decision->setSelection(0);
            break;
        case Decision::OtherPerson:
            m_decision->setSelection(1);
            break;
        }
    }
    m_dim->setEnabled(isDimmed());
}

void ListImportLineRow::onIncludedToggled(bool on)
{
    m_line.included = on;
    // The row is brought up to date before the signal, so a receiver that looks at it finds the
    // new state.
    refresh();
    Q_EMIT edited(m_line);
}

void ListImportLineRow::onDecisionPicked(int index)
{
    // The segments were given in the order same person, other person, so index 0 is the first and
    // anything else the second. The order must stay in step with the constructor and refresh.
    const Decision picked = index == 0 ? Decision::SamePerson : Decision::OtherPerson;
    // Picking the chosen segment again clears the choice.
    m_line.decision = m_line.decision == picked ? Decision::Undecided : picked;
    // The choice can change whether the line creates a student, and with it whether the names are
    // fields or text.
    refresh();
    Q_EMIT edited(m_line);
}

// Runs when a field loses focus or Return is pressed, often with nothing changed, so it emits only
// when the code or the names really differ.
void ListImportLineRow::onCorrectionFinished()
{
    const QString code = m_code->text().trimmed();
    if (code.isEmpty()) {
        // A blank code is not reported; the field goes back to the code the line holds.
        m_code->setText(m_line.code);
        return;
    }
    const bool codeChanged = code != m_line.code;
    // Names are compared with m_corrected and not with m_line, which the textEdited handlers have
    // already updated: against m_line they would always seem unchanged. The code has no such
    // handler, so m_line still holds the one it came with.
    const bool namesChanged = m_line.status.kind == Kind::Error
        && (m_lastName->text() != m_corrected.first || m_firstName->text() != m_corrected.second);
    if (!codeChanged && !namesChanged) {
        return;
    }
    // Remembered before the signal, so that leaving the field after Return does not count the same
    // names as a new change.
    m_corrected = { m_lastName->text(), m_firstName->text() };
    Q_EMIT rowCorrected(m_line.id, code, m_lastName->text(), m_firstName->text());
}
