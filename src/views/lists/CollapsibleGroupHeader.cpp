/*
 * Draws a group's header and turns a click into toggleRequested, without changing its own folded
 * state. The owner answers with setState, which stores the new values and runs refresh to bring
 * tooltip, cursor and focus policy in line before repainting. While searching, the header is
 * inert: no chevron, no count, no focus and no signal.
 */
#include "views/lists/CollapsibleGroupHeader.h"

#include <QPainter>

#include "views/style/Colours.h"
#include "views/style/FocusRing.h"
#include "views/style/Icons.h"
#include "views/widgets/PlainToolTip.h"

namespace {

QFont headline(const QFont& base)
{
    QFont f = base;
    f.setWeight(QFont::DemiBold);
    return f;
}

QFont caption(const QFont& base)
{
    QFont f = base;
    // Expects a font sized in points: 12 pt gives 10.2 pt, whereas pointSizeF() returns -1 for a
    // font sized in pixels.
    f.setPointSizeF(base.pointSizeF() * 0.85);
    return f;
}

} // namespace

CollapsibleGroupHeader::CollapsibleGroupHeader(const QString& testId,
    const QString& title,
    const QString& countLabel,
    bool isCollapsed,
    bool isSearching,
    QWidget* parent)
    : QAbstractButton(parent)
    , m_count(countLabel)
    , m_collapsed(isCollapsed)
    , m_searching(isSearching)
{
    setObjectName(testId);
    setText(title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this]() {
        // The button still emits clicked during a search, so the signal is stopped here.
        if (!m_searching) {
            Q_EMIT toggleRequested();
        }
    });
    refresh();
}

void CollapsibleGroupHeader::setState(const QString& countLabel, bool isCollapsed, bool isSearching)
{
    m_count = countLabel;
    m_collapsed = isCollapsed;
    m_searching = isSearching;
    refresh();
}

void CollapsibleGroupHeader::refresh()
{
    if (m_searching) {
        setToolTip(QString());
        unsetCursor();
        setFocusPolicy(Qt::NoFocus);
    } else {
        setToolTip(
            PlainToolTip::from((m_collapsed ? QStringLiteral("Afficher ") : QStringLiteral("Replier ")) + text()));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(m_inList ? Qt::NoFocus : Qt::TabFocus);
    }
    update();
}

void CollapsibleGroupHeader::leaveKeyboardToList()
{
    // Kept as a flag because refresh sets the focus policy anew each time; without it the next
    // setState would bring the Tab stop back.
    m_inList = true;
    refresh();
}

QSize CollapsibleGroupHeader::sizeHint() const
{
    const QFontMetrics metrics(headline(font()));
    // 16 for the chevron column and 80 for the count: a title 100 wide with a line height of 17
    // asks for 196 by 25.
    return { 16 + metrics.horizontalAdvance(text()) + 80, metrics.height() + 8 };
}

void CollapsibleGroupHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (hasFocus()) {
        FocusRing::paint(&painter, rect(), palette());
    }
    const QColor secondary = Colours::secondary(palette());
    // The title keeps its place while a search hides the chevron.
    const int left = 16;
    if (!m_searching) {
        const QPixmap chevron = Icons::drawn(QStringLiteral("chevron.right"), secondary).pixmap(10, 10);
        painter.save();
        // The origin moves to the chevron's centre so that it turns in place: the 10 by 10 pixmap
        // drawn from (-5, -5) covers x 0 to 10, clear of the title at 16. restore() then returns
        // the texts to widget coordinates.
        painter.translate(5, height() / 2.0);
        painter.rotate(m_collapsed ? 0 : 90);
        painter.drawPixmap(-5, -5, chevron);
        painter.restore();
    }
    painter.setFont(headline(font()));
    painter.setPen(secondary);
    painter.drawText(rect().adjusted(left, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
    if (!m_searching && m_collapsed) {
        painter.setFont(caption(font()));
        // Kept off the edge by the inset the students list gives its counts.
        painter.drawText(rect().adjusted(0, 0, -10, 0), Qt::AlignVCenter | Qt::AlignRight, m_count);
    }
}
