/*
 * Edits the teachers of a course for one year: a row per member with a role, optional start and
 * end days and a remove button. m_members holds the edited state. Changes made in a row are
 * written into it by teacher id and then announced with membersChanged. Adding, removing or
 * replacing members rebuilds the rows, while a change of day or year only refreshes the warnings.
 * Days travel as year-first text, and OptionalDayField turns a missing day into an unticked box.
 */
#include "views/courses/CourseTeamEditor.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/DateTexts.h"
#include "services/access/CourseTeamStore.h"
#include "views/courses/RowPainting.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/style/TextStyles.h"
#include "views/widgets/DateField.h"
#include "views/widgets/TestId.h"

namespace {

// The label starts hidden, and refreshWarnings decides whether it shows.
QLabel* warningLabel(const QString& id, QWidget* parent)
{
    auto* label = TestId::set(new QLabel(parent), id);
    label->setTextFormat(Qt::PlainText);
    label->setFont(RowPainting::captionFont());
    label->setStyleSheet(QStringLiteral("color: %1;").arg(Colours::named(Colours::Named::Red).name()));
    label->hide();
    return label;
}

} // namespace

OptionalDayField::OptionalDayField(const QString& label,
    const QString& testId,
    std::optional<QString> day,
    std::function<QString()> defaultDay,
    QWidget* parent)
    : QWidget(parent)
    , m_day(std::move(day))
    , m_defaultDay(std::move(defaultDay))
{
    setFont(TextStyles::callout(font()));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_box = TestId::set(new QCheckBox(label, this), testId);
    m_date = TestId::set(new DateField(this), TestId::id({ testId, QStringLiteral("date") }));
    m_date->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    m_date->setCalendarPopup(true);
    row->addWidget(m_box);
    row->addWidget(m_date);
    row->addWidget(m_date->refusalLabel());
    // Runs before the connections below, so showing the initial day announces nothing.
    refresh();
    connect(m_box, &QCheckBox::toggled, this, [this](bool on) {
        // The default is asked for at the moment of ticking, so it follows the year and the day
        // then in force. Unticking drops the day, and ticking again starts from the default rather
        // than the earlier value.
        m_day = on ? std::optional<QString>(m_defaultDay()) : std::nullopt;
        refresh();
        Q_EMIT dayChanged(m_day);
    });
    connect(m_date, &QDateEdit::dateChanged, this, [this](const QDate& date) {
        // Without a day the date field is hidden and its content means nothing, so a change there
        // must not create a day.
        if (!m_day) {
            return;
        }
        const QString day = DateTexts::plainDay(date);
        // Announces real changes only; a date equal to the stored day ends here.
        if (day != *m_day) {
            m_day = day;
            Q_EMIT dayChanged(m_day);
        }
    });
}

// Copies m_day into both widgets. The blockers keep setChecked and setDate from coming back
// through the handlers as if the user had acted, which could replace the day and emit dayChanged.
// A missing or unparsable day makes the date field show the current date, but m_day itself is left
// as it is.
void OptionalDayField::refresh()
{
    const QSignalBlocker boxBlock(m_box);
    const QSignalBlocker dateBlock(m_date);
    m_box->setChecked(m_day.has_value());
    m_date->setVisible(m_day.has_value());
    const auto parsed = m_day ? DateTexts::parsePlainDay(*m_day) : std::nullopt;
    m_date->setDate(parsed.value_or(QDate::currentDate()));
}

CourseTeamEditor::CourseTeamEditor(QWidget* parent, std::function<QString()> today)
    : QWidget(parent)
    , m_today(today ? std::move(today) : std::function<QString()>([]() { return CourseTeamStore::today(); }))
{
    setObjectName(QStringLiteral("courses.form.team-editor"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The rows have a layout of their own above the add button, so rebuild can empty it without
    // touching that button.
    m_rows = new QVBoxLayout();
    column->addLayout(m_rows);
    auto* add = TestId::set(
        new QPushButton(Icons::icon(QStringLiteral("plus")), QStringLiteral("Ajouter un enseignant"), this),
        QStringLiteral("courses.form.team-add"));
    connect(add, &QPushButton::clicked, this, &CourseTeamEditor::addRequested);
    column->addWidget(add, 0, Qt::AlignLeft);
    rebuild();
}

// Keeps the first ten characters, splits at the hyphens and reverses the parts: "2025-09-16T08:00"
// becomes "2025-09-16", then "16/09/2025". An empty text stays empty.
QString CourseTeamEditor::dayFirst(const QString& day)
{
    QStringList parts = day.left(10).split(QLatin1Char('-'));
    std::reverse(parts.begin(), parts.end());
    return parts.join(QLatin1Char('/'));
}

// Picks the day a freshly ticked box receives. Today serves unless it lies outside a year with
// both bounds; then the start box gets the first day of the year and the end box the last.
// Comparing the texts works because year-first days of equal width sort in date order. For a year
// from 2025-09-15 to 2026-09-14 and today 2025-07-01, the boxes get 2025-09-15 and 2026-09-14.
QString CourseTeamEditor::defaultDay(const QString& today, const std::optional<YearSpan>& year, bool start)
{
    if (year && year->start && year->end && (today < *year->start || today > *year->end)) {
        return start ? *year->start : *year->end;
    }
    return today;
}

// Equal days are accepted, so a membership may last a single day. With either day missing there is
// no order to break.
bool CourseTeamEditor::datesReversed(const TeamLink& link)
{
    return link.startDate && link.endDate && *link.endDate < *link.startDate;
}

// No value means no warning. A year lacking a bound never warns, since the message has to name
// both.
std::optional<QString> CourseTeamEditor::rangeWarning(const TeamLink& link, const std::optional<YearSpan>& year)
{
    if (!year || !year->start || !year->end || CourseTeam::fitsYear(link, year)) {
        return std::nullopt;
    }
    return QStringLiteral("Les dates doivent être comprises entre le %1 et le %2.")
        .arg(dayFirst(*year->start), dayFirst(*year->end));
}

// Replaces the whole list without emitting membersChanged, since the change comes from the caller
// and not from the user.
void CourseTeamEditor::setMembers(const QList<TeamMember>& members)
{
    m_members = members;
    rebuild();
}

void CourseTeamEditor::appendTeacher(const Teacher& teacher, const QString& courseId, const QString& yearId)
{
    for (const TeamMember& m : m_members) {
        // A teacher appears at most once in what this method adds: a second request for the same
        // id changes nothing and emits nothing.
        if (m.teacher.id == teacher.id) {
            return;
        }
    }
    m_members.append(
        { TeamLink { courseId, teacher.id, yearId, TeacherRole::Titulaire, std::nullopt, std::nullopt }, teacher });
    rebuild();
    Q_EMIT membersChanged();
}

// The rows are kept, so their fields survive a change of year. Only the range warnings depend on
// it here, and the default days read m_year when a box is ticked.
void CourseTeamEditor::setYear(const std::optional<YearSpan>& year)
{
    m_year = year;
    refreshWarnings();
}

bool CourseTeamEditor::holdsRefusedDay() const
{
    const QList<DateField*> fields = findChildren<DateField*>();
    return std::any_of(fields.begin(), fields.end(), [](const DateField* field) { return field->isRefused(); });
}

bool CourseTeamEditor::finishTyping()
{
    bool taken = true;
    for (DateField* field : findChildren<DateField*>()) {
        // finishTyping stands to the left of && so that it runs for every field, even after an
        // earlier one has returned false. With the operands swapped, the first false would skip
        // the rest. Without any field the result is true.
        taken = field->finishTyping() && taken;
    }
    return taken;
}

// Recreates the rows from m_members. Taking an item out of the layout does not delete its widget,
// so both are deleted here.
void CourseTeamEditor::rebuild()
{
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // These pointers refer to labels deleted with their rows, so they must go before
    // refreshWarnings reads them again.
    m_warnings.clear();
    if (m_members.isEmpty()) {
        auto* empty = TestId::set(
            new QLabel(QStringLiteral("Aucun enseignant assigné."), this), QStringLiteral("courses.form.team-empty"));
        empty->setStyleSheet(QStringLiteral("color: %1;").arg(Colours::secondary(palette()).name()));
        empty->setFont(TextStyles::callout(font()));
        m_rows->addWidget(empty);
        return;
    }
    for (const TeamMember& member : m_members) {
        // The handlers find their member by this id, because positions in m_members shift when
        // someone is removed.
        const QString id = member.teacher.id;
        auto* row = TestId::set(new QWidget(this), TestId::id({ QStringLiteral("courses.form.team"), id }));
        auto* lines = new QVBoxLayout(row);
        lines->setContentsMargins(0, 2, 0, 2);
        lines->setSpacing(6);
        auto* top = new QHBoxLayout();
        const bool inactive = member.teacher.isInactive();
        auto* name = new QLabel(Teacher::formatDisplayName(member.teacher.firstName, member.teacher.lastName), row);
        name->setTextFormat(Qt::PlainText);
        if (inactive) {
            name->setStyleSheet(QStringLiteral("color: %1;").arg(Colours::secondary(palette()).name()));
        }
        top->addWidget(name);
        if (inactive) {
            // Relies on isInactive() being true only when inactiveSince holds a day, as the value
            // is read without a check.
            auto* since
                = new QLabel(QStringLiteral("· inactif depuis le ") + dayFirst(*member.teacher.inactiveSince), row);
            // The day comes from the teacher's row, which the server may have written.
            since->setTextFormat(Qt::PlainText);
            since->setStyleSheet(QStringLiteral("color: %1;").arg(Colours::secondary(palette()).name()));
            top->addWidget(since);
        }
        top->addStretch(1);
        auto* role = TestId::set(new QComboBox(row), TestId::id({ QStringLiteral("courses.form.team-role"), id }));
        role->addItem(label(TeacherRole::Titulaire), int(TeacherRole::Titulaire));
        role->addItem(label(TeacherRole::Suppleant), int(TeacherRole::Suppleant));
        // The index follows the order of the two addItem calls above: 1 for Suppleant, 0 for
        // everything else.
        role->setCurrentIndex(member.link.role == TeacherRole::Suppleant ? 1 : 0);
        // The picker's label is hidden; assistive tools still name it.
        role->setAccessibleName(QStringLiteral("Statut"));
        role->setCursor(Qt::PointingHandCursor);
        // `activated` reports choices made by the user, not the index set in code above. The role
        // is read back from the item's data, so the handler does not depend on the order of the
        // items.
        connect(role, &QComboBox::activated, this, [this, id, role]() {
            for (TeamMember& m : m_members) {
                if (m.teacher.id == id) {
                    m.link.role = TeacherRole(role->currentData().toInt());
                }
            }
            Q_EMIT membersChanged();
        });
        top->addWidget(role);
        auto* remove
            = TestId::set(new QToolButton(row), TestId::id({ QStringLiteral("courses.form.team-remove"), id }));
        remove->setIcon(Icons::drawn(QStringLiteral("minus.circle.fill"), Colours::named(Colours::Named::Red)));
        remove->setAutoRaise(true);
        remove->setCursor(Qt::PointingHandCursor);
        remove->setToolTip(QStringLiteral("Retirer de l'équipe de cette année"));
        connect(remove, &QToolButton::clicked, this, [this, id]() {
            m_members.removeIf([&](const TeamMember& m) { return m.teacher.id == id; });
            rebuild();
            // Emitted last, so listeners find both the list and the rows already without the
            // member.
            Q_EMIT membersChanged();
        });
        top->addWidget(remove);
        lines->addLayout(top);

        auto* days = new QHBoxLayout();
        days->setSpacing(16);
        // Makes either day field of the row; `start` selects both the default day and which of the
        // link's two days is written.
        const auto field =
            [this, id, row](const QString& text, const QString& part, const std::optional<QString>& day, bool start) {
                auto* f = new OptionalDayField(
                    text,
                    TestId::id({ QStringLiteral("courses"), QStringLiteral("form"), part, id }),
                    day,
                    [this, start]() { return defaultDay(m_today(), m_year, start); },
                    row);
                connect(f->dateEdit(), &DateField::refusedChanged, this, &CourseTeamEditor::refusalChanged);
                connect(f, &OptionalDayField::dayChanged, this, [this, id, start](const std::optional<QString>& value) {
                    for (TeamMember& m : m_members) {
                        if (m.teacher.id == id) {
                            (start ? m.link.startDate : m.link.endDate) = value;
                        }
                    }
                    // Updates the warnings in place. A rebuild here would delete the very field
                    // that is sending this signal.
                    refreshWarnings();
                    Q_EMIT membersChanged();
                });
                return f;
            };
        days->addWidget(field(QStringLiteral("du"), QStringLiteral("team-from"), member.link.startDate, true));
        days->addWidget(field(QStringLiteral("au"), QStringLiteral("team-to"), member.link.endDate, false));
        days->addStretch(1);
        lines->addLayout(days);
        auto* order = warningLabel(TestId::id({ QStringLiteral("courses.form.team-error"), id }), row);
        order->setText(QStringLiteral("La date de début doit précéder la date de fin."));
        auto* range = warningLabel(TestId::id({ QStringLiteral("courses.form.team-range-error"), id }), row);
        lines->addWidget(order);
        lines->addWidget(range);
        // Pairs are appended in the order of m_members, so index i means the same member in both
        // lists; refreshWarnings depends on that.
        m_warnings.append(std::pair<QLabel*, QLabel*>(order, range));
        m_rows->addWidget(row);
    }
    refreshWarnings();
}

// Both warnings are judged separately and may show together. The order text is fixed, while the
// range text is written anew because it names the bounds of the current year.
void CourseTeamEditor::refreshWarnings()
{
    for (int i = 0; i < m_warnings.size() && i < m_members.size(); ++i) {
        const TeamLink& link = m_members.at(i).link;
        m_warnings.at(i).first->setVisible(datesReversed(link));
        const auto range = rangeWarning(link, m_year);
        m_warnings.at(i).second->setText(range.value_or(QString()));
        m_warnings.at(i).second->setVisible(range.has_value());
    }
}
