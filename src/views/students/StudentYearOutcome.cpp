/*
 * Shows a year's outcome in two panels built once, one to edit and one to read, of which setInputs
 * shows one. The chips follow the order of allCases, and both chip and setInputs find a chip by
 * its place in that order. User actions leave as signals and store nothing here; the marks on the
 * chips follow the stored outcome at the next setInputs. The typed comment lives in the line edit
 * and is reached through comment and setComment.
 */
#include "views/students/StudentYearOutcome.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/common/EnumCases.h"
#include "views/students/StudentRecordStyle.h"
#include "views/style/Colours.h"
#include "views/widgets/ClickableCursor.h"
#include "views/widgets/FlowLayout.h"
#include "views/widgets/TestId.h"
#include "views/widgets/TextFit.h"

namespace {

QString raw(EnrollmentOutcome outcome)
{
    return enumText(outcome);
}

// Gives the chips and the pill the same rounded shape; the selector names both widget classes so
// that one text serves both. The channels are written from 0 to 255 and the alpha as a fraction,
// so pure red at 0.2 opacity begins "rgba(255, 0, 0, 0.2".
QString capsuleStyle(const QColor& text, const QColor& back, const QColor& border)
{
    const auto rgba = [](const QColor& c) {
        return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
    };
    return QStringLiteral("QToolButton, QLabel { color: %1; background: %2; border: 1px solid %3; border-radius: 10px; "
                          "padding: 4px 10px; }")
        .arg(rgba(text), rgba(back), rgba(border));
}

} // namespace

StudentYearOutcome::StudentYearOutcome(QWidget* parent)
    : QWidget(parent)
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(6);
    auto* title = new QLabel(QStringLiteral("RÉSULTAT DE L'ANNÉE"), this);
    QFont caption = title->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    caption.setWeight(QFont::Medium);
    title->setFont(caption);
    QPalette secondary = title->palette();
    secondary.setColor(QPalette::WindowText, Colours::secondary(palette()));
    secondary.setColor(QPalette::Text, secondary.color(QPalette::WindowText));
    title->setPalette(secondary);
    TextFit::leaveRoomForAccents(*title);
    column->addWidget(title);

    // The chips go on as many lines as the record's width asks; the comment takes a
    // line of its own so that its prompt is never cut.
    m_editable = new QWidget(this);
    auto* editColumn = new QVBoxLayout(m_editable);
    editColumn->setContentsMargins(0, 0, 0, 0);
    editColumn->setSpacing(6);
    auto* chips = new QWidget(m_editable);
    auto* row = new FlowLayout(6, 6, chips);
    row->setContentsMargins(0, 0, 0, 0);
    editColumn->addWidget(chips);
    // Chips are appended in the order of allCases; another order here would make chip and
    // setInputs address the wrong one.
    for (const EnrollmentOutcome outcome : allCases<EnrollmentOutcome>()) {
        auto* chip = TestId::set(new QToolButton(chips), { QStringLiteral("students.detail.outcome"), raw(outcome) });
        chip->setText(label(outcome));
        chip->setToolTip(label(outcome));
        chip->setCheckable(true);
        ClickableCursor::apply(chip);
        // `clicked` comes from the user alone, while setChecked in setInputs raises only
        // `toggled`, so filling the chips never looks like a choice.
        connect(chip, &QToolButton::clicked, this, [this, outcome]() { Q_EMIT chipClicked(outcome); });
        m_chips.append(chip);
        row->addWidget(chip);
    }
    m_comment = TestId::set(new QLineEdit(m_editable), QStringLiteral("students.detail.outcome-comment"));
    m_comment->setPlaceholderText(QStringLiteral("Commentaire (facultatif)"));
    // The signal carries no text: the receiver reads it with comment.
    connect(m_comment, &QLineEdit::returnPressed, this, &StudentYearOutcome::commentSubmitted);
    editColumn->addWidget(m_comment);
    column->addWidget(m_editable);

    m_readOnly = new QWidget(this);
    auto* readRow = new QHBoxLayout(m_readOnly);
    readRow->setContentsMargins(0, 0, 0, 0);
    readRow->setSpacing(8);
    m_pill = TestId::set(new QLabel(m_readOnly), QStringLiteral("students.detail.outcome-value"));
    readRow->addWidget(m_pill);
    m_commentValue = TestId::set(new QLabel(m_readOnly), QStringLiteral("students.detail.outcome-comment-value"));
    // The comment is free text, so anything in it that looks like markup is shown as typed.
    m_commentValue->setTextFormat(Qt::PlainText);
    m_commentValue->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_commentValue->setFont(caption);
    m_commentValue->setPalette(secondary);
    readRow->addWidget(m_commentValue, 1);
    column->addWidget(m_readOnly);
}

QToolButton* StudentYearOutcome::chip(EnrollmentOutcome outcome) const
{
    // An outcome missing from the list has index -1, for which QList::value gives a null pointer
    // instead of failing.
    return m_chips.value(allCases<EnrollmentOutcome>().indexOf(outcome));
}

QString StudentYearOutcome::comment() const
{
    return m_comment->text();
}

void StudentYearOutcome::setComment(const QString& text)
{
    m_comment->setText(text);
}

// Refreshes both panels whichever is shown, so the hidden one is up to date too. The comment field
// is left alone: what the user is typing survives a refresh, and only setComment replaces it.
void StudentYearOutcome::setInputs(EnrollmentOutcome stored, const QString& storedComment, bool editable)
{
    m_editable->setVisible(editable);
    m_readOnly->setVisible(!editable);
    const QList<EnrollmentOutcome> cases = allCases<EnrollmentOutcome>();
    const QColor secondary = Colours::secondary(palette());
    for (int i = 0; i < m_chips.size(); ++i) {
        // Compared with the stored outcome, not the last click: a chip ticked by a click that was
        // not stored loses its mark here.
        const bool selected = cases.at(i) == stored;
        const QColor colour = StudentRecordStyle::outcomeColour(cases.at(i), palette());
        QToolButton* chip = m_chips.at(i);
        chip->setChecked(selected);
        QFont font = chip->font();
        font.setWeight(selected ? QFont::DemiBold : QFont::Normal);
        chip->setFont(font);
        // The chosen chip has its outcome's colour at full strength for the text, 0.2 for the
        // ground and 0.55 for the border; the others stay in the secondary colour with a clear
        // border, which keeps their size the same.
        chip->setStyleSheet(selected
                ? capsuleStyle(colour, Colours::withOpacity(colour, 0.2), Colours::withOpacity(colour, 0.55))
                : capsuleStyle(secondary, Colours::withOpacity(secondary, 0.1), Qt::transparent));
    }
    const QColor colour = StudentRecordStyle::outcomeColour(stored, palette());
    m_pill->setText(label(stored));
    m_pill->setStyleSheet(capsuleStyle(colour, Colours::withOpacity(colour, 0.15), Qt::transparent));
    m_commentValue->setText(storedComment);
    // Without a comment the label goes, so only the pill remains.
    m_commentValue->setVisible(!storedComment.isEmpty());
}
