/*
 * Builds a folding block of contact, address and notes fields whose edits go straight into a draft
 * held by reference. A heading row painted by hand is the checkable button that drives it, and its
 * checked state is the one record of open or folded. Each toggle updates the accessible
 * description, emits openChanged and starts an animation from 0 (folded) to 1 (open). That one
 * value sets both the chevron's angle and the height limit of the fields, and the end of the
 * animation lifts the limit and hides folded fields.
 */
#include "views/students/StudentContactSection.h"

#include <algorithm>
#include <cmath>

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "models/common/TextRules.h"
#include "views/students/StudentFormParts.h"
#include "views/style/Colours.h"
#include "views/style/FocusRing.h"
#include "views/style/Icons.h"
#include "views/widgets/ClickableCursor.h"
#include "views/widgets/TestId.h"

using namespace StudentFormParts;

namespace {

// The section's heading: a chevron that turns as the section opens, the title and
// "(facultatif)" in the secondary colour; the whole width of the row is clickable.
class DisclosureRow : public QAbstractButton
{
public:
    explicit DisclosureRow(QWidget* parent)
        : QAbstractButton(parent)
    {
        setCheckable(true);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFocusPolicy(Qt::StrongFocus);
        // This text only gives sizeHint its width: paintEvent draws the same words itself in two
        // colours, so a change of wording has to be made in both places.
        setText(QStringLiteral("Contact, adresse et notes (facultatif)"));
        ClickableCursor::apply(this);
    }

    // Takes degrees clockwise, as QPainter turns: 0 leaves the chevron pointing right, 90 points
    // it down.
    void setAngle(double angle)
    {
        m_angle = angle;
        update();
    }
    double angle() const { return m_angle; }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        // The 6 is the gap paintEvent leaves after the chevron, and the 8 covers its left margin
        // of 4 and as much on the right. A text height of 18 gives a chevron of 12 and a row of
        // 26; below 16 the row stays at 24.
        return { chevronSide() + 6 + metrics.horizontalAdvance(text()) + 8, std::max(metrics.height(), 16) + 8 };
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor secondary = Colours::secondary(palette());
        const int side = chevronSide();
        const QRectF chevron(4, (height() - side) / 2.0, side, side);
        painter.save();
        // Moving the origin to the chevron's centre and back makes it turn in place, not around
        // the row's corner. The save and restore around it keep the turn away from the texts drawn
        // next.
        painter.translate(chevron.center());
        painter.rotate(m_angle);
        painter.translate(-chevron.center());
        Icons::drawn(QStringLiteral("chevron.right"), secondary).paint(&painter, chevron.toRect());
        painter.restore();
        const QString title = QStringLiteral("Contact, adresse et notes ");
        const QFontMetrics metrics(font());
        QRect line(int(chevron.right()) + 6, 0, width(), height());
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(line, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, title);
        // The second text starts where the first ends; the title's trailing space makes the gap
        // between them.
        line.setLeft(line.left() + metrics.horizontalAdvance(title));
        painter.setPen(secondary);
        painter.drawText(line, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, QStringLiteral("(facultatif)"));
        if (hasFocus()) {
            FocusRing::paint(&painter, QRectF(rect()).adjusted(1, 1, -1, -1), palette(), 4);
        }
    }

private:
    int chevronSide() const
    {
        // The caption size, semibold: a little below the text's height.
        return std::max(9, QFontMetrics(font()).height() * 2 / 3);
    }

    double m_angle = 0.0;
};

} // namespace

StudentContactSection::StudentContactSection(StudentDraft& draft, bool editing, QWidget* parent)
    : QWidget(parent)
    , m_draft(draft)
{
    QWidget* box = this;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* toggle = new DisclosureRow(box);
    m_toggle = toggle;
    TestId::set(m_toggle, QStringLiteral("students.form.contact"));
    layout->addWidget(m_toggle);

    m_fields = new QWidget(box);
    auto* form = new QFormLayout(m_fields);
    // The text is set before the connection is made, so filling a field does not write back to the
    // draft. The inner lambda copies the member pointer because it outlives this constructor.
    const auto bind = [this](QLineEdit* edit, QString StudentDraft::*member) {
        edit->setText(m_draft.*member);
        connect(edit, &QLineEdit::textChanged, this, [this, member](const QString& t) { m_draft.*member = t; });
    };
    QLineEdit* email = field(QStringLiteral("students.form.email"));
    QLineEdit* phone = field(QStringLiteral("students.form.phone"));
    QLineEdit* street = field(QStringLiteral("students.form.street"));
    QLineEdit* zip = field(QStringLiteral("students.form.zip"));
    QLineEdit* city = field(QStringLiteral("students.form.city"));
    QLineEdit* country = field(QStringLiteral("students.form.country"));
    bind(email, &StudentDraft::email);
    bind(phone, &StudentDraft::phone);
    bind(street, &StudentDraft::streetAddress);
    bind(zip, &StudentDraft::zipCode);
    bind(city, &StudentDraft::city);
    bind(country, &StudentDraft::country);
    zip->setFixedWidth(100);
    country->setFixedWidth(150);
    form->addRow(plainLabel(QStringLiteral("Email")), email);
    form->addRow(plainLabel(QStringLiteral("Téléphone")), phone);
    form->addRow(plainLabel(QStringLiteral("Rue")), street);
    auto* three = new QHBoxLayout;
    three->setSpacing(10);
    three->addWidget(captioned(QStringLiteral("Code postal"), zip));
    three->addWidget(captioned(QStringLiteral("Ville"), city), 1);
    three->addWidget(captioned(QStringLiteral("Pays"), country));
    form->addRow(three);
    auto* notes = new QPlainTextEdit;
    TestId::set(notes, QStringLiteral("students.form.notes"));
    notes->setPlainText(m_draft.notes);
    // Three lines at first, growing with the text up to six, then it scrolls.
    const int line = notes->fontMetrics().lineSpacing();
    constexpr int frame = 12;
    notes->setFixedHeight(line * 3 + frame);
    // A plain text's layout counts its size in lines.
    connect(notes->document()->documentLayout(),
        &QAbstractTextDocumentLayout::documentSizeChanged,
        notes,
        [notes, line](const QSizeF& size) {
            // With a line spacing of 16, one line of text gives 3 * 16 + 12 = 60, five give 92,
            // and nine stop at 6 * 16 + 12 = 108.
            notes->setFixedHeight(std::clamp(int(std::ceil(size.height())), 3, 6) * line + frame);
        });
    connect(notes, &QPlainTextEdit::textChanged, this, [this, notes]() { m_draft.notes = notes->toPlainText(); });
    form->addRow(plainLabel(QStringLiteral("Notes")), notes);
    layout->addWidget(m_fields);

    bool open = false;
    for (const QString& text : { m_draft.email,
             m_draft.phone,
             m_draft.streetAddress,
             m_draft.zipCode,
             m_draft.city,
             m_draft.country,
             m_draft.notes }) {
        // One filled field is enough to open the section, and a field that is empty once trimmed
        // does not count. Without editing the section starts folded, whatever the draft holds.
        if (editing && !TextRules::trimHorizontal(text).isEmpty()) {
            open = true;
            break;
        }
    }
    // The toggled signal is not connected yet, so the starting state neither animates nor emits
    // openChanged; the angle and the visibility are therefore set by hand.
    m_toggle->setChecked(open);
    toggle->setAngle(open ? 90.0 : 0.0);
    m_fields->setVisible(open);
    // Opening and folding move the chevron and the fields' height together.
    m_unfold = new QVariantAnimation(this);
    m_unfold->setDuration(150);
    m_unfold->setEasingCurve(QEasingCurve::OutQuad);
    // At 0.5, with fields asking for 300, the chevron stands at 45 degrees and the limit at 150.
    // While the fields are not visible, only the chevron follows.
    connect(m_unfold, &QVariantAnimation::valueChanged, this, [this, toggle](const QVariant& value) {
        const double progress = value.toDouble();
        toggle->setAngle(90.0 * progress);
        if (m_fields->isVisible()) {
            m_fields->setMaximumHeight(int(m_fields->sizeHint().height() * progress));
        }
    });
    connect(m_unfold, &QVariantAnimation::finished, this, [this]() {
        // Without lifting the limit, the open fields could not grow later with the notes. Stopping
        // an animation midway does not emit finished, so a quick second click does not hide the
        // fields too early.
        m_fields->setMaximumHeight(QWIDGETSIZE_MAX);
        m_fields->setVisible(m_toggle->isChecked());
    });
    m_toggle->setAccessibleDescription(open ? QStringLiteral("ouvert") : QStringLiteral("fermé"));
    connect(m_toggle, &QAbstractButton::toggled, this, [this](bool on) {
        apply(on);
        // A click during the movement goes on from the value reached: a fold caught at 0.4 opens
        // again from 0.4 to 1. The state and the value must be read before stop, after which the
        // animation no longer counts as running.
        const double from
            = m_unfold->state() == QAbstractAnimation::Running ? m_unfold->currentValue().toDouble() : (on ? 0.0 : 1.0);
        m_unfold->stop();
        m_unfold->setStartValue(from);
        m_unfold->setEndValue(on ? 1.0 : 0.0);
        if (on) {
            // The limit starts at the height the movement starts from, so the fields do not first
            // appear at full size: 0.4 of 300 gives 120.
            m_fields->setMaximumHeight(int(m_fields->sizeHint().height() * from));
            m_fields->setVisible(true);
        }
        m_unfold->start();
    });
}

double StudentContactSection::chevronAngle() const
{
    // The cast holds because the constructor is the only place that sets m_toggle, and it puts a
    // DisclosureRow there. The header knows only the base class, as the row is local to this file.
    return static_cast<const DisclosureRow*>(m_toggle)->angle();
}

bool StudentContactSection::isOpen() const
{
    // This is the state aimed at: it changes with the click, while the fields may still be moving.
    return m_toggle->isChecked();
}

// The fields show at once when opened (their height then grows) and go when folded,
// once the fold has moved.
void StudentContactSection::apply(bool on)
{
    if (on) {
        m_fields->setVisible(true);
    }
    m_toggle->setAccessibleDescription(on ? QStringLiteral("ouvert") : QStringLiteral("fermé"));
    Q_EMIT openChanged(on);
}
