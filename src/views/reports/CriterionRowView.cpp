/*
 * Draws one report condition as an editable row: an attribute picker, a comparison picker, an
 * editor that fits the attribute, and a remove button. The row works on its own m_criterion; a
 * user's choice is written there first and then sent out whole through changed, while removal is
 * only asked for through removeRequested. rebuild refills both pickers from the metric and the
 * attribute, then buildValueEditor replaces the value's controls and renews the Tab order.
 * setValue is the path the value editors take to store a value, and it redraws them only when the
 * date fields must appear or go. The static helpers at the end choose, group and sort what the
 * pickers offer.
 */
#include "views/reports/CriterionRowView.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QLocale>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/common/FrenchCollation.h"
#include "models/programme/BranchCatalog.h"
#include "platform/DateTexts.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/ClickableCursor.h"
#include "views/widgets/DateField.h"
#include "views/widgets/TestId.h"

namespace {

// Item data of the custom dates entry. It shares the period picker with period ids, so it must
// differ from all of them.
const QString rangeEntry = QStringLiteral("__range__");

// Adds a heading among the entries. It carries no item data, so a lookup by id passes over it.
void addSection(QComboBox* combo, const QString& title)
{
    combo->addItem(title);
    auto* model = qobject_cast<QStandardItemModel*>(combo->model());
    if (model) {
        QStandardItem* item = model->item(combo->count() - 1);
        // Without flags the heading is neither enabled nor selectable, so the user cannot choose
        // it as a value.
        item->setFlags(Qt::NoItemFlags);
        QFont bold = item->font();
        bold.setBold(true);
        item->setFont(bold);
    }
}

void selectData(QComboBox* combo, const QVariant& data)
{
    // findData gives -1 when nothing matches, and index -1 leaves the picker blank: a stored value
    // that is no longer offered is not shown as some other entry.
    combo->setCurrentIndex(combo->findData(data));
}

// The value may be of another kind than the editor being built expects; the fallback then decides
// which entry is shown, and the condition itself is not changed.
QString textOr(const CriterionValue& value, CriterionValue::Tag tag, const QString& fallback)
{
    return value.textOf(tag).value_or(fallback);
}

} // namespace

CriterionRowView::CriterionRowView(
    const ReportCriterion& criterion, ReportMetricType metric, const CriterionChoices& choices, QWidget* parent)
    : QWidget(parent)
    , m_criterion(criterion)
    , m_metric(metric)
    , m_choices(choices)
{
    TestId::set(this, { QStringLiteral("reports.builder.criterion"), criterion.id });
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 6, 0, 6);
    row->setSpacing(8);
    m_attribute = makePicker(QStringLiteral("reports.builder.criterion-attribute"), 150);
    m_attribute->setAccessibleName(QStringLiteral("Critère"));
    row->addWidget(m_attribute, 0, Qt::AlignTop);
    m_operator = makePicker(QStringLiteral("reports.builder.criterion-operator"), 90);
    m_operator->setAccessibleName(QStringLiteral("Comparaison"));
    row->addWidget(m_operator, 0, Qt::AlignTop);
    // The holder keeps its place between the comparison and the remove button, so buildValueEditor
    // can swap its contents without touching the rest of the row.
    m_valueHolder = new QWidget(this);
    auto* valueLayout = new QVBoxLayout(m_valueHolder);
    valueLayout->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_valueHolder, 0, Qt::AlignTop);
    row->addStretch(1);
    m_remove = TestId::set(new QToolButton(this), { QStringLiteral("reports.builder.criterion-remove"), criterion.id });
    m_remove->setIcon(Icons::drawn(
        QStringLiteral("minus.circle.fill"), Colours::withOpacity(Colours::named(Colours::Named::Red), 0.7)));
    m_remove->setAutoRaise(true);
    m_remove->setToolTip(QStringLiteral("Retirer la condition"));
    m_remove->setAccessibleName(QStringLiteral("Retirer la condition"));
    ClickableCursor::apply(m_remove);
    connect(m_remove, &QToolButton::clicked, this, [this]() { Q_EMIT removeRequested(m_criterion.id); });
    row->addWidget(m_remove, 0, Qt::AlignTop);

    // activated comes from the user's choice, not from setCurrentIndex, so filling a picker does
    // not count as an edit.
    connect(m_attribute, &QComboBox::activated, this, &CriterionRowView::onAttributeChosen);
    connect(m_operator, &QComboBox::activated, this, [this](int index) {
        if (m_building || index < 0) {
            return;
        }
        const auto op = enumFromText<CriterionOperator>(m_operator->itemData(index).toString());
        // Choosing the current comparison again sends nothing. A new one needs no redraw, since
        // the value's editor depends on the attribute and the value but not on the comparison.
        if (op && *op != m_criterion.op) {
            m_criterion.op = *op;
            Q_EMIT changed(m_criterion);
        }
    });
    // Comes last, because it fills the pickers and the holder's layout created above.
    rebuild();
}

// Takes a new metric or new lists while keeping the condition as it is. Nothing is emitted, as the
// user has changed nothing.
void CriterionRowView::setContext(ReportMetricType metric, const CriterionChoices& choices)
{
    // Compared before m_metric is overwritten; afterwards the two would be equal and the early
    // return below would hide a change of metric.
    const bool metricChanged = metric != m_metric;
    m_metric = metric;
    m_choices = choices;
    // The evaluation type and the number offer nothing from the lists: a new list leaves
    // them as they are, so a number being typed keeps its text and its cursor.
    const CriterionAttribute attribute = m_criterion.attribute;
    if (!metricChanged && (attribute == CriterionAttribute::EvalType || attribute == CriterionAttribute::MetricValue)) {
        return;
    }
    // Must be read before rebuild, which takes the focused editor out of the holder.
    QWidget* focused = QApplication::focusWidget();
    const bool editingValue = focused && m_valueHolder->isAncestorOf(focused);
    rebuild();
    // The value's editor is drawn anew; the keyboard stays on it.
    if (editingValue) {
        const QList<QWidget*> editors = m_valueHolder->findChildren<QWidget*>();
        // Labels and plain containers refuse focus and are passed over; the first control that
        // accepts it gets the keyboard.
        const auto editor = std::find_if(
            editors.begin(), editors.end(), [](const QWidget* w) { return w->focusPolicy() != Qt::NoFocus; });
        if (editor != editors.end()) {
            (*editor)->setFocus();
        }
    }
}

QComboBox* CriterionRowView::makePicker(const QString& prefix, int width)
{
    // The criterion's id is part of the test id, so the same picker can be told apart from one row
    // to another.
    auto* combo = TestId::set(new QComboBox(this), { prefix, m_criterion.id });
    combo->setFixedWidth(width);
    // Sizes the picker by its minimum contents length and not by its longest entry; together with
    // the fixed width, long names do not stretch the row.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return combo;
}

// The caller's clock comes first when one is given, so the dates proposed here can follow a day
// other than the system's.
QString CriterionRowView::todayText() const
{
    return m_choices.today ? m_choices.today() : DateTexts::today();
}

// Refills both pickers from m_criterion and ends with the value's editor. It only reads the
// condition, so callers must update m_criterion first.
void CriterionRowView::rebuild()
{
    // While this is set, the handlers of both pickers return at once, so a half-filled list cannot
    // alter the condition.
    m_building = true;
    m_attribute->clear();
    for (CriterionAttribute attribute : ReportMetrics::applicableCriteria(m_metric)) {
        m_attribute->addItem(CriterionAttributes::label(attribute, m_metric), enumText(attribute));
    }
    // A condition that the metric does not admit (just added under the student list)
    // still shows what it is about.
    if (m_attribute->findData(enumText(m_criterion.attribute)) < 0) {
        m_attribute->addItem(
            CriterionAttributes::label(m_criterion.attribute, m_metric), enumText(m_criterion.attribute));
    }
    selectData(m_attribute, enumText(m_criterion.attribute));
    // The comparisons on offer depend on the attribute, so they are listed anew each time and then
    // set to the stored one.
    m_operator->clear();
    for (CriterionOperator op : CriterionAttributes::availableOperators(m_criterion.attribute)) {
        m_operator->addItem(CriterionOperators::label(op), enumText(op));
    }
    selectData(m_operator, enumText(m_criterion.op));
    m_building = false;
    buildValueEditor();
}

void CriterionRowView::onAttributeChosen(int index)
{
    if (m_building || index < 0) {
        return;
    }
    const auto attribute = enumFromText<CriterionAttribute>(m_attribute->itemData(index).toString());
    // Choosing the same attribute again, or one whose text cannot be read back, stops here; going
    // on would reset the comparison and the value the user had set.
    if (!attribute || *attribute == m_criterion.attribute) {
        return;
    }
    m_criterion.attribute = *attribute;
    // Refused text belongs to the number field. If kept, it would come back in red when the user
    // returned to that attribute.
    m_unreadText.reset();
    // The old comparison and value belong to the previous attribute, so both are reset with it: a
    // number starts at "greater than or equal", the others at "is".
    m_criterion.op
        = *attribute == CriterionAttribute::MetricValue ? CriterionOperator::GreaterThanOrEqual : CriterionOperator::Is;
    // A branch starts on the caller's default option when one is supplied, otherwise on the
    // attribute's general default.
    if (*attribute == CriterionAttribute::Branch && m_choices.defaultOption) {
        m_criterion.value = CriterionValue::branchId(m_choices.defaultOption().number);
    } else {
        m_criterion.value = CriterionAttributes::defaultValue(*attribute);
    }
    rebuild();
    // Sent once, after the attribute, comparison and value agree, so listeners do not receive a
    // new attribute with an old value.
    Q_EMIT changed(m_criterion);
}

// Stores a value and announces it; an equal value is ignored and sends nothing.
void CriterionRowView::setValue(const CriterionValue& value)
{
    if (value == m_criterion.value) {
        return;
    }
    // Only a move into or out of a date range changes which controls are needed. Going from one
    // period to another keeps the picker, and typing a number keeps the field with its cursor,
    // while going from a period to custom dates redraws the editor with two date fields.
    const bool wasRange = m_criterion.value.is(CriterionValue::Tag::DateRange);
    m_criterion.value = value;
    if (wasRange != value.is(CriterionValue::Tag::DateRange)) {
        buildValueEditor();
    }
    Q_EMIT changed(m_criterion);
}

// Empties the holder and builds the controls for the current attribute from m_criterion.value. The
// handlers connected here read m_criterion when they run, not the value seen at build time.
void CriterionRowView::buildValueEditor()
{
    QLayout* layout = m_valueHolder->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Out of the row at once (it may be the picker whose choice led here).
            widget->hide();
            // Without a parent the old control is no longer a descendant of the holder, so
            // setContext cannot hand the keyboard back to it.
            widget->setParent(nullptr);
            // Deletion waits for the event loop, because the control may still be inside the
            // signal that led here; deleting it now would destroy the sender during its own call.
            widget->deleteLater();
        }
        // takeAt hands over the layout item, which is separate from its widget and must be deleted
        // here.
        delete item;
    }
    const QString valueId = TestId::id({ QStringLiteral("reports.builder.criterion-value"), m_criterion.id });
    const CriterionValue& value = m_criterion.value;
    const auto picker = [&](int width) {
        auto* combo = TestId::set(new QComboBox(m_valueHolder), valueId);
        combo->setFixedWidth(width);
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        combo->setAccessibleName(QStringLiteral("Valeur"));
        layout->addWidget(combo);
        return combo;
    };
    // Shared by the pickers whose item data is a text id; `make` wraps the chosen id in the kind
    // of value that the attribute holds.
    const auto textPicker = [&](QComboBox* combo, CriterionValue (*make)(QString)) {
        connect(combo, &QComboBox::activated, this, [this, combo, make](int index) {
            if (index >= 0) {
                setValue(make(combo->itemData(index).toString()));
            }
        });
    };
    const QString choose = QStringLiteral("— Choisir —");

    switch (m_criterion.attribute) {
    case CriterionAttribute::Year: {
        QComboBox* combo = picker(220);
        // The placeholder carries an empty id, which is also the fallback below, so a condition
        // with no year yet shows this entry.
        combo->addItem(choose, QString());
        for (const AcademicYear& year : m_choices.years) {
            combo->addItem(year.label, year.id);
        }
        selectData(combo, textOr(value, CriterionValue::Tag::YearId, QString()));
        textPicker(combo, &CriterionValue::yearId);
        break;
    }
    case CriterionAttribute::Course: {
        QComboBox* combo = picker(220);
        combo->addItem(choose, QString());
        // The entries come grouped under study level headings; the headings hold no id, so only
        // the courses and the placeholder can match the stored one.
        for (const auto& [title, courses] : courseSections(m_choices.courses, m_choices.teachingUnits)) {
            addSection(combo, title);
            // The name first, so that typing a course's name reaches it.
            for (const Course& course : courses) {
                combo->addItem(course.name + QStringLiteral("  ") + course.code, course.id);
            }
        }
        selectData(combo, textOr(value, CriterionValue::Tag::CourseId, QString()));
        textPicker(combo, &CriterionValue::courseId);
        break;
    }
    case CriterionAttribute::Teacher: {
        QComboBox* combo = picker(220);
        combo->addItem(choose, QString());
        // Passed to offeredTeachers so that a teacher who has since become inactive stays in the
        // list while this condition names them.
        const QString stored = textOr(value, CriterionValue::Tag::TeacherId, QString());
        for (const Teacher& teacher : offeredTeachers(m_choices.teachers, stored)) {
            combo->addItem(m_choices.teacherName ? m_choices.teacherName(teacher)
                                                 : teacher.firstName + QLatin1Char(' ') + teacher.lastName,
                teacher.id);
        }
        selectData(combo, stored);
        textPicker(combo, &CriterionValue::teacherId);
        break;
    }
    case CriterionAttribute::Branch: {
        QComboBox* combo = picker(200);
        // A value of another kind shows branch 1. A stored number below 1 gives no branch to
        // include, while a stored 3 asks optionChoices to take account of Branch 3.
        const qint64 stored = value.is(CriterionValue::Tag::BranchId) ? value.branch() : 1;
        const std::optional<Branch> including
            = stored >= 1 ? std::optional<Branch>(Branch { int(stored) }) : std::nullopt;
        const QList<Branch> branches
            = m_choices.optionChoices ? m_choices.optionChoices(including) : Branch::allCases();
        for (const Branch& branch : branches) {
            combo->addItem(BranchCatalog::current().info(branch.number).label, branch.number);
        }
        selectData(combo, int(stored));
        connect(combo, &QComboBox::activated, this, [this, combo](int index) {
            if (index >= 0) {
                setValue(CriterionValue::branchId(combo->itemData(index).toInt()));
            }
        });
        break;
    }
    case CriterionAttribute::ClassGroup: {
        QComboBox* combo = picker(120);
        // The stored group is also given to offeredGroups, so it can be shown even when the
        // current groups no longer contain it. A value of another kind shows bac1.
        const QString stored = textOr(value, CriterionValue::Tag::GroupName, ClassGroup::bac1().rawValue());
        for (const ClassGroup& group : offeredGroups(m_choices.groups, stored)) {
            combo->addItem(group.shortName(), group.rawValue());
        }
        selectData(combo, stored);
        textPicker(combo, &CriterionValue::groupName);
        break;
    }
    case CriterionAttribute::EvalType: {
        QComboBox* combo = picker(150);
        combo->addItem(QStringLiteral("Finale"), QStringLiteral("formal"));
        combo->addItem(QStringLiteral("Intermédiaire"), QStringLiteral("informal"));
        selectData(combo, textOr(value, CriterionValue::Tag::EvalType, QStringLiteral("formal")));
        textPicker(combo, &CriterionValue::evalType);
        break;
    }
    case CriterionAttribute::MetricValue: {
        // The field starts from the refused text if there is one, so a redraw after a change of
        // metric does not lose what was typed.
        auto* field = TestId::set(new QLineEdit(m_valueHolder), valueId);
        field->setFixedWidth(80);
        field->setAlignment(Qt::AlignCenter);
        field->setPlaceholderText(QStringLiteral("0"));
        field->setAccessibleName(QStringLiteral("Valeur"));
        // An incomplete condition shows an empty field, never a number it does not hold.
        field->setText(m_unreadText                     ? *m_unreadText
                : value.is(CriterionValue::Tag::Number) ? QLocale().toString(value.numberValue(), 'g', 15)
                                                        : QString());
        // Each keystroke that reads as a finite number is kept. Other text is refused: it
        // stays as typed, in red, the condition keeps its last number and the builder
        // saves nothing until the field reads again.
        const auto showRead = [field](bool read) {
            // The normal colour is taken from the application's palette, since the field's own
            // palette may already be red.
            QPalette palette = field->palette();
            palette.setColor(QPalette::Text,
                read ? QApplication::palette(field).color(QPalette::Text)
                     : Colours::named(Colours::Named::Red, palette));
            field->setPalette(palette);
        };
        // Applied at once as well, because a field built anew may start with refused text.
        showRead(!m_unreadText);
        connect(field, &QLineEdit::textEdited, this, [this, showRead](const QString& text) {
            bool ok = false;
            // The user's locale is tried first, then the C locale. With a French locale "12,5"
            // reads as 12.5 at the first try, and "12.5" can still be read at the second.
            double parsed = QLocale().toDouble(text.trimmed(), &ok);
            if (!ok) {
                parsed = QLocale::c().toDouble(text.trimmed(), &ok);
            }
            // The finite test keeps infinity and NaN out of the condition whatever the parser
            // accepts.
            const bool read = ok && std::isfinite(parsed);
            // Read before m_unreadText is replaced, so that a change between readable and refused
            // text can be noticed below.
            const bool wasUnread = m_unreadText.has_value();
            m_unreadText = read ? std::nullopt : std::optional<QString>(text);
            showRead(read);
            // A new number goes through setValue, which emits changed. Otherwise changed is sent
            // only when readability flips: from "12" to "12x" it is sent with 12 still stored,
            // "12xy" sends nothing more, and going back to "12" sends it again although the number
            // is the same.
            if (read && CriterionValue::number(parsed) != m_criterion.value) {
                setValue(CriterionValue::number(parsed));
            } else if (wasUnread != !read) {
                Q_EMIT changed(m_criterion);
            }
        });
        layout->addWidget(field);
        break;
    }
    case CriterionAttribute::Period: {
        QComboBox* combo = picker(220);
        const bool isRange = value.is(CriterionValue::Tag::DateRange);
        // Empty when the condition holds a date range, so a range is not mistaken for a deleted
        // period below.
        const QString storedPeriod = textOr(value, CriterionValue::Tag::PeriodId, QString());
        combo->addItem(choose, QString());
        const bool known = std::any_of(m_choices.periods.begin(),
            m_choices.periods.end(),
            [&storedPeriod](const AcademicPeriod& period) { return period.id == storedPeriod; });
        // A period that has left the list keeps an entry with its old id, so the picker shows that
        // the condition still refers to it.
        if (!storedPeriod.isEmpty() && !known) {
            combo->addItem(QStringLiteral("Période supprimée"), storedPeriod);
        }
        // Years follow the order in which they first appear among the periods, each listed once.
        QStringList yearOrder;
        for (const AcademicPeriod& period : m_choices.periods) {
            if (!yearOrder.contains(period.yearId)) {
                yearOrder.append(period.yearId);
            }
        }
        for (const QString& yearId : yearOrder) {
            // Stays empty when the period's year is not among the known years; its periods are
            // still offered under a heading without text.
            QString yearLabel;
            for (const AcademicYear& year : m_choices.years) {
                if (year.id == yearId) {
                    yearLabel = year.label;
                }
            }
            addSection(combo, yearLabel);
            QList<AcademicPeriod> ofYear;
            for (const AcademicPeriod& period : m_choices.periods) {
                if (period.yearId == yearId) {
                    ofYear.append(period);
                }
            }
            // Sorted by start date within the year; periods that start on the same day keep the
            // order of the list.
            std::stable_sort(ofYear.begin(), ofYear.end(), [](const AcademicPeriod& a, const AcademicPeriod& b) {
                return a.startDate < b.startDate;
            });
            for (const AcademicPeriod& period : ofYear) {
                combo->addItem((period.type == PeriodType::Q2 ? QStringLiteral("Q2") : QStringLiteral("Q1"))
                        + QLatin1Char(' ') + yearLabel,
                    period.id);
            }
        }
        combo->insertSeparator(combo->count());
        combo->addItem(QStringLiteral("Dates personnalisées…"), rangeEntry);
        selectData(combo, isRange ? rangeEntry : storedPeriod);
        connect(combo, &QComboBox::activated, this, [this, combo](int index) {
            if (index < 0) {
                return;
            }
            const QString chosen = combo->itemData(index).toString();
            if (chosen == rangeEntry) {
                // Choosing custom dates again leaves the range alone; otherwise the dates already
                // entered would be replaced by the default ones.
                if (!m_criterion.value.is(CriterionValue::Tag::DateRange)) {
                    // This changes the kind of value, so setValue redraws the editor and the two
                    // date fields appear.
                    setValue(defaultRange(m_choices.periods, todayText()));
                }
            } else {
                setValue(CriterionValue::periodId(chosen));
            }
        });
        // The date fields exist only while the value is a range; setValue relies on this when it
        // decides whether to redraw.
        if (isRange) {
            auto* line = new QWidget(m_valueHolder);
            auto* dates = new QHBoxLayout(line);
            dates->setContentsMargins(0, 0, 0, 0);
            dates->setSpacing(6);
            const auto secondaryLabel = [line](const QString& text) {
                auto* label = new QLabel(text, line);
                QPalette palette = label->palette();
                palette.setColor(QPalette::WindowText, Colours::secondary(palette));
                label->setPalette(palette);
                return label;
            };
            const auto dayEdit = [this, line](const QString& prefix, const QString& stored) {
                auto* edit = TestId::set(new DateField(line), { prefix, m_criterion.id });
                edit->setCalendarPopup(true);
                edit->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
                const std::optional<QDate> day = DateTexts::parsePlainDay(stored);
                // A stored day that cannot be parsed falls back to the row's today, then to the
                // system's date. The date is set before dateChanged is connected, so filling the
                // field does not alter the condition.
                edit->setDate(day.value_or(DateTexts::parsePlainDay(todayText()).value_or(QDate::currentDate())));
                connect(edit, &DateField::refusedChanged, this, &CriterionRowView::refusalChanged);
                return edit;
            };
            dates->addWidget(secondaryLabel(QStringLiteral("du")));
            DateField* from = dayEdit(QStringLiteral("reports.builder.criterion-from"), value.from());
            from->setAccessibleName(QStringLiteral("Du"));
            dates->addWidget(from);
            dates->addWidget(secondaryLabel(QStringLiteral("au")));
            DateField* to = dayEdit(QStringLiteral("reports.builder.criterion-to"), value.to());
            to->setAccessibleName(QStringLiteral("Au"));
            dates->addWidget(to);
            dates->addWidget(from->refusalLabel());
            dates->addWidget(to->refusalLabel());
            dates->addStretch(1);
            // The other end is taken from m_criterion at the time of the edit, so changing one
            // date keeps the latest value of the other. The value stays a range, so the fields are
            // not rebuilt under the user's hands.
            connect(from, &QDateEdit::dateChanged, this, [this](const QDate& day) {
                setValue(CriterionValue::dateRange(DateTexts::plainDay(day), m_criterion.value.to()));
            });
            connect(to, &QDateEdit::dateChanged, this, [this](const QDate& day) {
                setValue(CriterionValue::dateRange(m_criterion.value.from(), DateTexts::plainDay(day)));
            });
            layout->addWidget(line);
        }
        break;
    }
    }
    // The value's controls are new: Tab reaches them between the comparison and the
    // remove button, not after every other control of the window.
    const QList<QWidget*> chain = tabChain();
    // Each call places one control right after the one before it, so linking the pairs in turn
    // orders the whole chain.
    for (qsizetype i = 1; i < chain.size(); ++i) {
        QWidget::setTabOrder(chain.at(i - 1), chain.at(i));
    }
}

namespace {

// The controls Tab stops at under `layout`, in layout order; plain containers are
// looked into.
void appendTabStops(const QLayout* layout, QList<QWidget*>& out)
{
    // The test on `layout` makes a null layout an empty one, so callers need not check it.
    for (int i = 0; layout && i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QWidget* widget = item->widget()) {
            // Focus policies are bit masks: StrongFocus, for example, contains TabFocus. A control
            // that accepts Tab is added whole, and its inner parts are not searched.
            if (widget->focusPolicy() & Qt::TabFocus) {
                out.append(widget);
            } else if (widget->layout()) {
                appendTabStops(widget->layout(), out);
            }
        } else if (item->layout()) {
            appendTabStops(item->layout(), out);
        }
    }
}

} // namespace

// The row's controls in reading order. The middle part is read from the holder's layout at each
// call, so it matches the editor just built; replaced controls have already left that layout.
QList<QWidget*> CriterionRowView::tabChain() const
{
    QList<QWidget*> chain { m_attribute, m_operator };
    appendTabStops(m_valueHolder->layout(), chain);
    chain.append(m_remove);
    return chain;
}

// Proposes a range from the start of the first listed period that has begun, up to today or to
// that period's end if it is past. With a period from 2025-02-01 to 2025-06-30, today 2025-03-10
// gives 2025-02-01 to 2025-03-10, and 2025-07-05 gives 2025-02-01 to 2025-06-30.
CriterionValue CriterionRowView::defaultRange(const QList<AcademicPeriod>& periods, const QString& today)
{
    for (const AcademicPeriod& period : periods) {
        // Days are compared as text, which follows the calendar only for year-month-day forms with
        // leading zeros. The list's order decides when several periods have begun.
        if (period.startDate <= today) {
            return CriterionValue::dateRange(period.startDate, today <= period.endDate ? today : period.endDate);
        }
    }
    // With no period begun, or none at all, the range is the single day today.
    return CriterionValue::dateRange(today, today);
}

// Groups the courses by the study level of their teaching unit, each group sorted, and leaves out
// the empty ones.
QList<std::pair<QString, QList<Course>>> CriterionRowView::courseSections(
    const QList<Course>& courses, const QList<TeachingUnit>& units)
{
    // Units without a level are not entered, so their courses are treated like courses without a
    // unit.
    QHash<QString, StudyLevel> levels;
    for (const TeachingUnit& unit : units) {
        if (unit.studyLevel) {
            levels.insert(unit.id, *unit.studyLevel);
        }
    }
    QList<Course> byLevel[4];
    for (const Course& course : courses) {
        // Index 3 is the "Autres" group, for a course with no unit, an unknown unit or a unit
        // without a level.
        int section = 3;
        if (course.teachingUnitId && levels.contains(*course.teachingUnitId)) {
            // The enum's numeric value is used directly as the index, so the order of StudyLevel,
            // the size of byLevel and the order of the titles below must change together.
            section = static_cast<int>(levels.value(*course.teachingUnitId));
        }
        byLevel[section].append(course);
    }
    static const QString titles[4]
        = { QStringLiteral("BAC 1"), QStringLiteral("BAC 2"), QStringLiteral("BAC 3"), QStringLiteral("Autres") };
    QList<std::pair<QString, QList<Course>>> out;
    for (int i = 0; i < 4; ++i) {
        if (byLevel[i].isEmpty()) {
            continue;
        }
        // By what an entry shows, the name then the code, in the French order.
        FrenchCollation::sortBy(byLevel[i], [](const Course& c) { return QStringList { c.name, c.code }; });
        out.append({ titles[i], byLevel[i] });
    }
    return out;
}

// Offers the active teachers, plus the one already stored in the condition even if inactive,
// sorted by last name.
QList<Teacher> CriterionRowView::offeredTeachers(const QList<Teacher>& teachers, const QString& storedId)
{
    QList<Teacher> out;
    for (const Teacher& teacher : teachers) {
        // An absent date and an empty one both mean active; any other text counts as inactive,
        // without being compared with today.
        const bool active = !teacher.inactiveSince || teacher.inactiveSince->isEmpty();
        if (active || (!storedId.isEmpty() && teacher.id == storedId)) {
            out.append(teacher);
        }
    }
    // The stable sort keeps teachers with the same last name in the order of the list.
    std::stable_sort(
        out.begin(), out.end(), [](const Teacher& a, const Teacher& b) { return a.lastName < b.lastName; });
    return out;
}

// Offers each group once, with the stored group added when the list lacks it.
QList<ClassGroup> CriterionRowView::offeredGroups(const QList<ClassGroup>& groups, const QString& stored)
{
    QList<ClassGroup> out;
    for (const ClassGroup& group : groups) {
        if (!out.contains(group)) {
            out.append(group);
        }
    }
    // A stored text that does not parse as a group adds nothing, so the picker finds no match and
    // stays blank.
    if (const std::optional<ClassGroup> parsed = ClassGroup::parse(stored); parsed && !out.contains(*parsed)) {
        out.append(*parsed);
    }
    // Sorted after the stored group is added, so that it stands at its proper place and not at the
    // end.
    std::sort(out.begin(), out.end());
    return out;
}
