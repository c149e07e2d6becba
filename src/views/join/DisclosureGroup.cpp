#include "views/join/DisclosureGroup.h"

#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "views/join/JoinLook.h"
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
    m_toggle = TestId::set(new QToolButton(this), TestId::id({ testId, QStringLiteral("toggle") }));
    m_toggle->setText(heading);
    m_toggle->setCheckable(true);
    m_toggle->setAutoRaise(true);
    m_toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toggle->setArrowType(Qt::RightArrow);
    m_toggle->setFocusPolicy(Qt::StrongFocus);
    m_toggle->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    column->addWidget(m_toggle, 0, Qt::AlignLeft);

    m_body = TestId::set(new QWidget(this), TestId::id({ testId, QStringLiteral("lines") }));
    auto* body = new QVBoxLayout(m_body);
    body->setContentsMargins(20, 0, 0, 0);
    body->setSpacing(2);
    for (const QString& line : lines) {
        body->addWidget(JoinLook::callout(line, true, m_body));
    }
    m_body->setVisible(false);
    column->addWidget(m_body);
    connect(m_toggle, &QToolButton::toggled, this, &DisclosureGroup::setOpen);
}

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
    return m_toggle->text();
}

bool DisclosureGroup::isOpen() const
{
    return !m_body->isHidden();
}

void DisclosureGroup::setOpen(bool open)
{
    if (m_toggle->isChecked() != open) {
        m_toggle->setChecked(open);
    }
    m_toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    m_body->setVisible(open);
}
