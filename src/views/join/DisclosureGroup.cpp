/*
 * A heading with an arrow button shows or hides a block of lines built once in the constructor. A
 * click on the heading and a toggle of the button both end in setOpen(), which brings the button,
 * the arrow and the block to the same state. The block's own hidden flag is what isOpen() reads,
 * so no separate boolean has to be kept in step.
 */
#include "views/join/DisclosureGroup.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "views/join/JoinLook.h"
#include "views/widgets/ClickableCursor.h"
#include "views/widgets/TestId.h"

DisclosureGroup::DisclosureGroup(
    const QString& heading, const QStringList& lines, const QString& testId, QWidget* parent)
    : QWidget(parent)
    , m_lines(lines)
{
    TestId::set(this, testId);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    // The arrow takes the keyboard; the heading wraps and answers a click too.
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    m_toggle = TestId::set(new QToolButton(this), TestId::id({ testId, QStringLiteral("toggle") }));
    m_toggle->setCheckable(true);
    m_toggle->setAutoRaise(true);
    m_toggle->setArrowType(Qt::RightArrow);
    m_toggle->setFocusPolicy(Qt::StrongFocus);
    m_toggle->setAccessibleName(heading);
    row->addWidget(m_toggle, 0, Qt::AlignTop);
    m_heading = TestId::set(JoinLook::text(heading, this), TestId::id({ testId, QStringLiteral("title") }));
    // A label has no click signal, so its mouse events are watched through eventFilter().
    m_heading->installEventFilter(this);
    ClickableCursor::apply(m_heading);
    row->addWidget(m_heading, 1);
    column->addLayout(row);

    m_body = TestId::set(new QWidget(this), TestId::id({ testId, QStringLiteral("lines") }));
    auto* body = new QVBoxLayout(m_body);
    body->setContentsMargins(24, 0, 0, 0);
    body->setSpacing(2);
    for (const QString& line : lines) {
        body->addWidget(JoinLook::callout(line, true, m_body));
    }
    // The explicit hide keeps the block closed when the parent is shown, since Qt then shows
    // children that were not hidden explicitly.
    m_body->setVisible(false);
    column->addWidget(m_body);
    connect(m_toggle, &QToolButton::toggled, this, &DisclosureGroup::setOpen);
}

// The count is part of the heading: three lines under "Documents" give "Documents (3)". Callers
// must handle the null returned for an empty list.
DisclosureGroup* DisclosureGroup::make(
    const QString& title, const QStringList& lines, const QString& testId, QWidget* parent)
{
    if (lines.isEmpty()) {
        return nullptr;
    }
    return new DisclosureGroup(
        title + QStringLiteral(" (") + QString::number(lines.size()) + QLatin1Char(')'), lines, testId, parent);
}

QString DisclosureGroup::title() const
{
    return m_heading->text();
}

bool DisclosureGroup::isOpen() const
{
    // isHidden() reflects the block's own state, whereas isVisible() would be false for an open
    // block as long as a parent is not shown.
    return !m_body->isHidden();
}

void DisclosureGroup::setOpen(bool open)
{
    // setChecked() emits toggled, which calls setOpen() again with the same value. The nested call
    // finds the button already in that state and skips this branch, so the recursion stops after
    // one level.
    if (m_toggle->isChecked() != open) {
        m_toggle->setChecked(open);
    }
    m_toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    m_body->setVisible(open);
}

bool DisclosureGroup::eventFilter(QObject* watched, QEvent* event)
{
    // The event type is tested before the cast, which is valid only for mouse events. Other
    // buttons and other events go on to the base class.
    if (watched == m_heading && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        setOpen(!isOpen());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
