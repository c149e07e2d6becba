/*
 * Shows a student's details and enrolments by year as a scrolling page of titled groups.
 * Everything visible is redrawn by refresh from two members: the student, replaced through
 * setStudent, and the enrolment history, read by the coroutine load. Changed enrolment facts lead
 * to a redraw only, while a changed roster or a closed enrolment sheet leads to a new read that
 * ends in a redraw. The one action offered is adding an enrolment, and only with the right to edit
 * this student.
 */
#include "views/students/StudentInfoTab.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include "models/common/EnumCases.h"
#include "models/programme/BranchCatalog.h"
#include "platform/Settings.h"
#include "services/access/EditAccess.h"
#include "services/students/StudentRecordsStore.h"
#include "services/students/StudentsViewModel.h"
#include "views/students/AddEnrollmentSheet.h"
#include "views/students/StudentRecordStyle.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/ClickableCursor.h"
#include "views/widgets/FlatButtonFocus.h"
#include "views/widgets/PageScrollArea.h"
#include "views/widgets/PillColours.h"
#include "views/widgets/TestId.h"
#include "views/widgets/TextFit.h"

namespace {

// An unset value and an empty one both count as missing, which decides whether rows and whole
// groups appear.
bool nonEmpty(const std::optional<QString>& text)
{
    return text && !text->isEmpty();
}

// Works on a copy and changes the size alone, so family and weight follow the base font: 10 points
// become 8.5 with the default factor.
QFont caption(const QFont& base, double factor = 0.85)
{
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * factor);
    return font;
}

// The palette is a copy and must be set back to take effect. Both text roles get the same colour,
// whichever of them draws the text.
void tint(QWidget* widget, const QColor& colour)
{
    QPalette tinted = widget->palette();
    tinted.setColor(QPalette::WindowText, colour);
    tinted.setColor(QPalette::Text, tinted.color(QPalette::WindowText));
    widget->setPalette(tinted);
}

// A small title above its value. The row's id is derived from the title, so rewording a title also
// changes the id that tests look for.
QWidget* infoRow(const QString& title, const std::optional<QString>& value, QWidget* parent)
{
    auto* row = TestId::set(new QWidget(parent), { QStringLiteral("students.info.row"), TestId::slug(title) });
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 5, 0, 5);
    column->setSpacing(2);
    auto* label = new QLabel(title, row);
    label->setFont(caption(label->font()));
    tint(label, Colours::secondary(row->palette()));
    column->addWidget(label);
    auto* text = new QLabel(row);
    // The name is the same in each row; the id of the row around it tells them apart.
    text->setObjectName(QStringLiteral("value"));
    // Values are free text, so markup in them is shown as typed and not interpreted.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (nonEmpty(value)) {
        text->setText(*value);
    } else {
        // A missing value keeps its row and shows a faded dash, so the title never stands over a
        // blank.
        text->setText(QStringLiteral("\u2014"));
        tint(text, Colours::withOpacity(row->palette().color(QPalette::WindowText), 0.45));
    }
    column->addWidget(text);
    return row;
}

// Same layout as infoRow, but the value becomes a mail link, which needs rich text and therefore
// escaping.
QWidget* emailRow(const QString& title, const QString& email, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 5, 0, 5);
    column->setSpacing(2);
    auto* label = new QLabel(title, row);
    label->setFont(caption(label->font()));
    tint(label, Colours::secondary(row->palette()));
    column->addWidget(label);
    auto* text = new QLabel(row);
    text->setObjectName(QStringLiteral("students.info.email"));
    const QUrl url(QStringLiteral("mailto:") + email, QUrl::StrictMode);
    // Both tests must pass before the address becomes a link. Otherwise the row shows the same
    // faded dash as a missing value.
    if (url.isValid() && !email.contains(QLatin1Char(' '))) {
        text->setTextFormat(Qt::RichText);
        // In a narrow column a long address breaks before its "@" and dots.
        text->setWordWrap(true);
        // The theme's link colour, made to read on the ground of the record (a link in a
        // label takes its colour from the text, not from the label's palette).
        const QColor link
            = PillColours::readableOn(text->palette().color(QPalette::Link), text->palette().color(QPalette::Window));
        // The three values go in through one arg call on purpose. An encoded address may hold
        // "%2B", and a chained second call would take its "%2" for a placeholder. Break points are
        // added before escaping, so none can fall inside an entity such as "&amp;".
        text->setText(QStringLiteral("<a href=\"%1\" style=\"color: %2\">%3</a>")
                          .arg(QString::fromUtf8(url.toEncoded()).toHtmlEscaped(),
                              link.name(),
                              TextFit::breakableAddress(email).toHtmlEscaped()));
        // Screen readers get the address as stored, without the break points added for display.
        text->setAccessibleName(email);
        text->setOpenExternalLinks(true);
        text->setCursor(Qt::PointingHandCursor);
    } else {
        text->setTextFormat(Qt::PlainText);
        text->setText(QStringLiteral("\u2014"));
        tint(text, Colours::withOpacity(row->palette().color(QPalette::WindowText), 0.45));
    }
    column->addWidget(text);
    return row;
}

// The vertical layout made here is what callers reach through box->layout(), and refresh casts it
// back to a box layout, so its type must not change. Spacing is 0 because the rows bring their own
// margins.
QGroupBox* section(const QString& title, const QString& slug, QWidget* parent)
{
    auto* box = TestId::set(new QGroupBox(title, parent), { QStringLiteral("students.info.section"), slug });
    auto* column = new QVBoxLayout(box);
    column->setSpacing(0);
    return box;
}

} // namespace

// The scroll area, its holder and m_column last as long as the tab; only the body inside them is
// replaced.
StudentInfoTab::StudentInfoTab(const StudentRecordContext& context, const Student& student, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_student(student)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new PageScrollArea(this);
    auto* holder = new QWidget(scroll);
    m_column = new QVBoxLayout(holder);
    m_column->setContentsMargins(12, 12, 12, 12);
    scroll->setWidget(holder);
    outer->addWidget(scroll);
    // A redraw is enough here, because refresh asks the view model for the outcomes each time and
    // the history itself is not read again.
    connect(m_context.students, &StudentsViewModel::enrolmentFactsChanged, this, &StudentInfoTab::refresh);
    // Every write on the enrolments (a group, an annual path, an enrolment) ends in a
    // reload of the roster: the enrolments shown are read again with it.
    connect(m_context.students, &StudentsViewModel::studentsChanged, this, [this]() { load(m_student.id); });
    // Draws the details already at hand without waiting for the history, which load adds when it
    // arrives.
    refresh();
    load(m_student.id);
}

void StudentInfoTab::setStudent(const Student& student)
{
    // Compared before m_student is overwritten; afterwards the two ids would always be equal. For
    // the same student a redraw suffices, since enrolment changes arrive through the roster
    // signal.
    const bool other = student.id != m_student.id;
    m_student = student;
    refresh();
    if (other) {
        load(m_student.id);
    }
}

// The id is taken by value because the coroutine outlives the call: m_student may be replaced
// while the read is waiting.
QCoro::Task<> StudentInfoTab::load(QString studentId)
{
    const LoadGuard::Ticket ticket = m_loads.begin(this);
    QList<EnrollmentHistoryItem> history = co_await m_context.students->recordStore().enrollmentHistory(studentId);
    // Checked straight after the wait and before any member is touched. An outdated read ends
    // here, so it neither overwrites the history nor emits loaded.
    if (!ticket.isCurrent()) {
        co_return;
    }
    m_history = std::move(history);
    refresh();
    // Emitted after the redraw, so listeners find the new enrolments already on the page.
    Q_EMIT loaded();
}

void StudentInfoTab::openEnrollmentSheet()
{
    // The sheet does not block: open returns at once, and closing deletes the sheet. The id read
    // again at the end is the one shown at that moment, not necessarily the one the sheet was
    // opened for.
    auto* sheet = new AddEnrollmentSheet(m_context, m_student.id, window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // Saved or cancelled, the enrolments are read again.
    connect(sheet, &QDialog::finished, this, [this]() { load(m_student.id); });
    sheet->open();
}

void StudentInfoTab::refresh()
{
    // Drops the whole previous body with all its rows, so no pointer to a widget inside it may be
    // kept across a refresh.
    delete m_body;
    m_body = new QWidget;
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    const Student& s = m_student;
    const QColor secondary = Colours::secondary(palette());

    // The group appears only if it will hold at least one row. Dividers stand between rows only,
    // so each later row first asks whether something precedes it. With a gender, no pronouns and
    // Erasmus, the first divider test fails and the second adds the single line needed.
    if (s.gender || nonEmpty(s.pronouns) || s.isErasmus) {
        QGroupBox* box = section(QStringLiteral("Profil"), QStringLiteral("profil"), m_body);
        if (s.gender) {
            box->layout()->addWidget(infoRow(QStringLiteral("Genre"), label(*s.gender), box));
        }
        if (s.gender && nonEmpty(s.pronouns)) {
            box->layout()->addWidget(StudentRecordStyle::divider(box));
        }
        if (nonEmpty(s.pronouns)) {
            box->layout()->addWidget(infoRow(QStringLiteral("Pronoms"), s.pronouns, box));
        }
        if (s.isErasmus) {
            if (s.gender || nonEmpty(s.pronouns)) {
                box->layout()->addWidget(StudentRecordStyle::divider(box));
            }
            auto* line = new QWidget(box);
            auto* row = new QHBoxLayout(line);
            row->setContentsMargins(0, 4, 0, 4);
            auto* programme = new QLabel(QStringLiteral("Programme"), line);
            programme->setFixedWidth(120);
            tint(programme, secondary);
            auto* erasmus
                = TestId::set(new QLabel(QStringLiteral("Erasmus+"), line), QStringLiteral("students.info.erasmus"));
            QFont medium = erasmus->font();
            medium.setWeight(QFont::Medium);
            erasmus->setFont(medium);
            tint(erasmus, Colours::named(Colours::Named::Blue, palette()));
            row->addWidget(programme);
            row->addWidget(erasmus);
            row->addStretch(1);
            box->layout()->addWidget(line);
        }
        column->addWidget(box);
    }

    if (nonEmpty(s.email) || nonEmpty(s.phone)) {
        QGroupBox* box = section(QStringLiteral("Contact"), QStringLiteral("contact"), m_body);
        if (nonEmpty(s.email)) {
            box->layout()->addWidget(emailRow(QStringLiteral("Email"), *s.email, box));
        }
        if (nonEmpty(s.email) && nonEmpty(s.phone)) {
            box->layout()->addWidget(StudentRecordStyle::divider(box));
        }
        if (nonEmpty(s.phone)) {
            box->layout()->addWidget(infoRow(QStringLiteral("Téléphone"), s.phone, box));
        }
        column->addWidget(box);
    }

    const QList<std::pair<QString, std::optional<QString>>> address = {
        { QStringLiteral("Rue"), s.streetAddress },
        { QStringLiteral("Code postal"), s.zipCode },
        { QStringLiteral("Ville"), s.city },
        { QStringLiteral("Pays"), s.country },
    };
    QGroupBox* addressBox = nullptr;
    // The box is made by the first field that has a value, and later ones put a divider before
    // their row. With only a city and a country, "Ville" opens the group, "Pays" adds a divider
    // and its row, and with no field at all there is no group.
    for (const auto& [title, value] : address) {
        if (!nonEmpty(value)) {
            continue;
        }
        if (!addressBox) {
            addressBox = section(QStringLiteral("Adresse"), QStringLiteral("adresse"), m_body);
        } else {
            addressBox->layout()->addWidget(StudentRecordStyle::divider(addressBox));
        }
        addressBox->layout()->addWidget(infoRow(title, value, addressBox));
    }
    if (addressBox) {
        column->addWidget(addressBox);
    }

    if (nonEmpty(s.notes)) {
        QGroupBox* box = section(QStringLiteral("Notes"), QStringLiteral("notes"), m_body);
        auto* notes = TestId::set(new QLabel(box), QStringLiteral("students.info.notes"));
        // Plain text also keeps the line breaks of the notes as typed.
        notes->setTextFormat(Qt::PlainText);
        notes->setText(*s.notes);
        notes->setWordWrap(true);
        notes->setTextInteractionFlags(Qt::TextSelectableByMouse);
        box->layout()->addWidget(notes);
        column->addWidget(box);
    }

    // Unlike the groups above, this one is always shown: an empty history gets a line saying so.
    QGroupBox* enrolments
        = section(QStringLiteral("Inscriptions par année"), QStringLiteral("inscriptions-par-annee"), m_body);
    if (m_history.isEmpty()) {
        auto* none = TestId::set(new QLabel(QStringLiteral("Aucune inscription enregistrée"), enrolments),
            QStringLiteral("students.info.no-enrollment"));
        none->setContentsMargins(0, 4, 0, 4);
        tint(none, secondary);
        enrolments->layout()->addWidget(none);
    }
    bool first = true;
    for (const EnrollmentHistoryItem& item : m_history) {
        if (!first) {
            enrolments->layout()->addWidget(StudentRecordStyle::divider(enrolments));
        }
        first = false;
        // The year is part of the id, here and on the outcome chip, so tests can address one
        // enrolment.
        auto* line = TestId::set(new QWidget(enrolments), { QStringLiteral("students.info.enrollment"), item.yearId });
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 5, 0, 5);
        row->setSpacing(8);
        auto* left = new QVBoxLayout;
        left->setSpacing(1);
        auto* top = new QHBoxLayout;
        top->setSpacing(6);
        auto* year = new QLabel(item.yearLabel, line);
        year->setTextFormat(Qt::PlainText);
        top->addWidget(year);
        // The outcome is not taken from the history item but asked of the view model at each
        // redraw. Pending is the state without a chip.
        const EnrollmentOutcome outcome = m_context.students->outcome(s.id, item.yearId);
        if (outcome != EnrollmentOutcome::Pending) {
            QWidget* chip = StudentRecordStyle::pill(
                label(outcome), StudentRecordStyle::outcomeColour(outcome, palette()), 0.18, line);
            chip->setObjectName(TestId::id({ QStringLiteral("students.info.enrollment-outcome"), item.yearId }));
            top->addWidget(chip);
        }
        top->addStretch(1);
        left->addLayout(top);
        if (item.isActive) {
            auto* active = new QLabel(QStringLiteral("Année active"), line);
            active->setFont(caption(active->font(), 0.8));
            tint(active, Colours::named(Colours::Named::Green, palette()));
            left->addWidget(active);
        }
        row->addLayout(left, 1);
        if (item.classGroup) {
            const QColor badge = Colours::badgeColor(item.classGroup->rawValue(), *m_context.settings, palette());
            QWidget* pill = StudentRecordStyle::pill(item.classGroup->cohortLabel(s.branch), badge, 0.15, line);
            // The tooltip joins the branch label and the group name with a dash. Without a branch
            // the list holds the group name alone and no dash appears.
            QStringList help;
            if (s.branch) {
                help.append(BranchCatalog::current().info(s.branch->number).label);
            }
            help.append(item.classGroup->displayName());
            pill->setToolTip(help.join(QStringLiteral(" \u2014 ")));
            row->addWidget(pill);
        } else {
            auto* none = new QLabel(QStringLiteral("Sans promotion"), line);
            none->setFont(caption(none->font()));
            tint(none, secondary);
            row->addWidget(none);
        }
        enrolments->layout()->addWidget(line);
    }
    // Asked again at each refresh, for this student in particular. A divider is always right here,
    // because the box already holds either the enrolments or the line saying there are none.
    if (m_context.access->canEditShared(QStringLiteral("students"), s.id)) {
        enrolments->layout()->addWidget(StudentRecordStyle::divider(enrolments));
        // QLayout itself has no addSpacing; the cast holds because section gives each box a
        // QVBoxLayout.
        static_cast<QBoxLayout*>(enrolments->layout())->addSpacing(6);
        auto* add = TestId::set(
            new QPushButton(Icons::icon(QStringLiteral("plus")), QStringLiteral("Ajouter une inscription"), enrolments),
            QStringLiteral("students.info.add-enrollment"));
        add->setFlat(true);
        FlatButtonFocus::apply(add);
        ClickableCursor::apply(add, true);
        QPalette accent = add->palette();
        accent.setColor(QPalette::ButtonText, accent.color(QPalette::Highlight));
        add->setPalette(accent);
        connect(add, &QPushButton::clicked, this, &StudentInfoTab::openEnrollmentSheet);
        enrolments->layout()->addWidget(add);
        // Must follow addWidget, since the alignment is set on a widget the layout already holds.
        // It keeps the button at its own width instead of the full width of the box.
        static_cast<QVBoxLayout*>(enrolments->layout())->setAlignment(add, Qt::AlignLeft);
    }
    column->addWidget(enrolments);

    QGroupBox* system = section(QStringLiteral("Informations système"), QStringLiteral("informations-systeme"), m_body);
    system->layout()->addWidget(infoRow(QStringLiteral("Code interne"), s.internalCode, system));
    // The official first name is listed only when it differs from the one in use; otherwise the
    // row would add nothing.
    if (s.firstName != s.effectiveFirstName()) {
        system->layout()->addWidget(infoRow(QStringLiteral("Prénom officiel"), s.firstName, system));
    }
    column->addWidget(system);
    // Takes up the spare height, so the groups stay together at the top of a tall page.
    column->addStretch(1);
    // The body is built without a parent and gets one only here, once it is complete.
    m_column->addWidget(m_body);
}
