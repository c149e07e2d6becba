/*
 * Shows a checkbox for each option that may offer the course and, under a ticked one, a field for
 * the course's code in that option. The ticked options live in m_branches, and the widgets are
 * recreated from it whenever an option is switched or the active options change. A suggested code
 * is also noted in m_autoCodes; as long as a row still holds that text, it follows the draft when
 * refreshAutoCodes is called. Typing in a field changes the row alone, which ends the following.
 */
#include "views/courses/CourseFormOptionsSection.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "models/common/TextRules.h"
#include "models/programme/BranchCatalog.h"
#include "models/programme/BranchCodeSuggestion.h"
#include "services/courses/CoursesViewModel.h"
#include "services/programme/ActiveOptions.h"
#include "views/courses/CourseFormParts.h"
#include "views/style/Colours.h"
#include "views/widgets/TestId.h"

using CourseFormParts::clearLayout;
using CourseFormParts::dot;

// Makes an empty column: the checkboxes appear with the first rebuild. The draft is read again at
// each suggestion, so it must outlive the section.
CourseFormOptionsSection::CourseFormOptionsSection(CoursesViewModel& store, const CourseDraft& draft, QWidget* parent)
    : QGroupBox(QStringLiteral("Options"), parent)
    , m_store(store)
    , m_draft(draft)
{
    m_options = new QVBoxLayout(this);
    connect(&m_store.options(), &ActiveOptions::branchesChanged, this, &CourseFormOptionsSection::rebuild);
}

// Replaces the rows without touching the widgets, which show them at the next rebuild. No code is
// noted as automatic here, so codes that come in this way are not marked for following.
void CourseFormOptionsSection::setBranches(const QList<CourseBranch>& branches)
{
    m_branches = branches;
}

// Without a unit or a study level there is nothing to derive an option's code from, and the
// trimmed school code is returned as it is.
QString CourseFormOptionsSection::suggestedBranchCode(
    const CourseDraft& draft, int number, const CoursesViewModel& store)
{
    const QString base = TextRules::trimHorizontal(draft.code);
    const auto unit = store.teachingUnit(draft.teachingUnitId);
    if (!unit || !unit->studyLevel) {
        return base;
    }
    return BranchCodeSuggestion::suggest(
        base, number, StudyLevels::digit(*unit->studyLevel), draft.type == CourseType::Atelier);
}

void CourseFormOptionsSection::setOption(int number, bool on)
{
    if (on) {
        // An option has at most one row added here: switching on one that is already present keeps
        // its code and rebuilds nothing.
        for (const CourseBranch& row : m_branches) {
            if (row.branchId == number) {
                return;
            }
        }
        const QString code = suggestedBranchCode(m_draft, number, m_store);
        m_autoCodes.insert(number, code);
        CourseBranch row;
        row.branchId = number;
        row.branchCode = code;
        m_branches.append(row);
    } else {
        // The entry in m_autoCodes stays behind; it has no effect without a row and is overwritten
        // when the option is ticked again.
        m_branches.removeIf([number](const CourseBranch& row) { return row.branchId == number; });
    }
    // This can run inside the toggled signal of a checkbox that the rebuild takes away, so that
    // box must stay alive until the signal has returned.
    rebuild();
}

// To be called when the draft's code, unit or type has changed, as the suggestions depend on all
// three.
void CourseFormOptionsSection::refreshAutoCodes()
{
    bool changed = false;
    const qsizetype count = m_branches.size();
    for (qsizetype i = 0; i < count; ++i) {
        CourseBranch& row = m_branches[i];
        if (row.branchId < 1) {
            continue;
        }
        const auto it = m_autoCodes.constFind(row.branchId);
        // Example for a unit without a level: option 3 was given "X1" and the school code becomes
        // "X2". A row still at "X1" moves to "X2"; one where the user typed "X1b" no longer
        // matches the noted code and is kept.
        if (it == m_autoCodes.constEnd() || row.branchCode != *it) {
            continue;
        }
        const QString code = suggestedBranchCode(m_draft, row.branchId, m_store);
        if (code != row.branchCode) {
            changed = true;
        }
        row.branchCode = code;
        m_autoCodes.insert(row.branchId, code);
    }
    // The fields are updated in place instead of rebuilt, so the field being typed in elsewhere in
    // the form is not disturbed.
    if (changed) {
        for (auto* field : findChildren<QLineEdit*>()) {
            if (!field->objectName().startsWith(QLatin1String("courses.form.option-code."))) {
                continue;
            }
            // The option's number is the last part of the object name:
            // "courses.form.option-code.3" gives 3.
            const int number = field->objectName().section(QLatin1Char('.'), -1).toInt();
            for (const CourseBranch& row : m_branches) {
                if (row.branchId == number && field->text() != row.branchCode) {
                    // Codes are written back on textEdited, which setText does not send; the
                    // blocker holds back textChanged as well.
                    const QSignalBlocker block(field);
                    field->setText(row.branchCode);
                }
            }
        }
    }
}

void CourseFormOptionsSection::rebuild()
{
    // The toggle or code the user is on is rebuilt too: the focus stays on it rather
    // than going to the next field of the form (whose text the next key would replace).
    QString focused;
    if (QWidget* widget = QApplication::focusWidget(); widget && isAncestorOf(widget)) {
        focused = widget->objectName();
    }
    // The focused widget's name has to be read before this, since the widget goes away with the
    // layout's content.
    clearLayout(m_options);
    const QSet<Branch>& shown = m_store.options().branches();
    for (const BranchInfo& info : BranchCatalog::current().sorted()) {
        const int number = info.number;
        qsizetype rowAt = -1;
        for (qsizetype i = 0; i < m_branches.size(); ++i) {
            if (m_branches.at(i).branchId == number) {
                rowAt = i;
                break;
            }
        }
        // A ticked option is listed even when archived or inactive, so that it can still be seen
        // and unticked. An unticked one must not be archived and must be among the active options;
        // an empty active set puts no limit.
        if (rowAt < 0 && (info.isArchived() || (!shown.isEmpty() && !shown.contains(Branch { number })))) {
            continue;
        }
        // The option's name, then its code in the secondary colour.
        auto* optionLine = new QWidget;
        auto* optionRow = new QHBoxLayout(optionLine);
        optionRow->setContentsMargins(0, 0, 0, 0);
        optionRow->setSpacing(4);
        auto* toggle = TestId::set(
            new QCheckBox(info.label, optionLine), { QStringLiteral("courses.form.option"), QString::number(number) });
        toggle->setAccessibleName(info.label + QStringLiteral(" (") + info.code + QLatin1Char(')'));
        toggle->setIcon(QIcon(dot(Colours::fromHex(
            info.color, Colours::fromHex(QStringLiteral("#8E8E93"), Colours::named(Colours::Named::Grey))))));
        // Set before the signal is connected below; otherwise ticking a box from the data would
        // call setOption in the middle of the rebuild.
        toggle->setChecked(rowAt >= 0);
        optionRow->addWidget(toggle);
        auto* codeText = new QLabel(QStringLiteral("(") + info.code + QLatin1Char(')'), optionLine);
        codeText->setTextFormat(Qt::PlainText);
        QPalette codeColours = codeText->palette();
        codeColours.setColor(QPalette::WindowText, Colours::secondary(codeColours));
        codeText->setPalette(codeColours);
        optionRow->addWidget(codeText);
        optionRow->addStretch(1);
        m_options->addWidget(optionLine);
        connect(toggle, &QCheckBox::toggled, this, [this, number](bool on) { setOption(number, on); });
        if (rowAt >= 0) {
            auto* row = new QWidget;
            auto* line = new QFormLayout(row);
            line->setContentsMargins(16, 0, 0, 0);
            auto* code = TestId::set(new QLineEdit(m_branches.at(rowAt).branchCode, row),
                { QStringLiteral("courses.form.option-code"), QString::number(number) });
            line->addRow(QStringLiteral("Code pour cette option"), code);
            // The handler finds its row by option number, not by position, because positions shift
            // when another option is removed. m_autoCodes is left alone, so the typed code differs
            // from the noted one.
            connect(code, &QLineEdit::textEdited, this, [this, number](const QString& text) {
                for (CourseBranch& branch : m_branches) {
                    if (branch.branchId == number) {
                        branch.branchCode = text;
                    }
                }
            });
            m_options->addWidget(row);
        }
    }
    if (!focused.isEmpty()) {
        // The widget may have no successor, for instance the code field of an option no longer
        // ticked; the focus is then not restored.
        if (auto* widget = findChild<QWidget*>(focused)) {
            // A new child of a shown box is shown on the next turn of the event loop:
            // shown now, so that it can take the focus at once.
            widget->show();
            widget->setFocus(Qt::OtherFocusReason);
        }
    }
}
