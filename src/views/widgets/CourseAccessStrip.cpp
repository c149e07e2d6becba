/*
 * Asks the edit access service whether a notice is due for one table and course, and shows or
 * hides itself accordingly. refresh() alone takes the answer: at construction, after setInputs()
 * and at the service's publications. The stored answer then decides the text, the lock's colour
 * and the painted background, which keeps them in agreement.
 */
#include "views/widgets/CourseAccessStrip.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "services/access/EditAccess.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/EditAccessFollowing.h"

CourseAccessStrip::CourseAccessStrip(
    const QString& table, const QString& courseId, bool rowLocalOnly, EditAccess& access, QWidget* parent)
    : QWidget(parent)
    , m_access(access)
    , m_table(table)
    , m_courseId(courseId)
    , m_rowLocalOnly(rowLocalOnly)
{
    QFont callout = font();
    callout.setPointSizeF(font().pointSizeF() * 0.95);
    // Set on the strip itself: the labels inherit it, and refresh() measures it to size the lock.
    setFont(callout);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 7, 14, 7);
    row->setSpacing(8);
    m_symbol = new QLabel(this);
    row->addWidget(m_symbol, 0, Qt::AlignVCenter);
    m_text = new QLabel(this);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    row->addWidget(m_text, 1, Qt::AlignVCenter);

    EditAccessFollowing::refreshOnPublication(m_access, this, &CourseAccessStrip::refresh);
    // Gives the first state without waiting for a publication. Both labels must exist by now, as
    // refresh() fills them.
    refresh();
}

void CourseAccessStrip::setInputs(const QString& table, const QString& courseId, bool rowLocalOnly)
{
    m_table = table;
    m_courseId = courseId;
    m_rowLocalOnly = rowLocalOnly;
    refresh();
}

QString CourseAccessStrip::text() const
{
    return m_strip ? EditRights::stripText(*m_strip) : QString();
}

QColor CourseAccessStrip::tint() const
{
    // The administrator's override gets a faint blue; the other kinds get a stronger orange.
    if (m_strip && m_strip->kind == EditRights::Strip::Kind::AdminOverride) {
        return Colours::withOpacity(Colours::named(Colours::Named::Blue, palette()), 0.07);
    }
    return Colours::withOpacity(Colours::named(Colours::Named::Orange, palette()), 0.12);
}

void CourseAccessStrip::refresh()
{
    m_strip = m_access.strip(m_table, m_courseId, m_rowLocalOnly);
    if (!m_strip) {
        // Cleared so that assistive technologies do not keep the previous sentence.
        setAccessibleName(QString());
        hide(); // takes no space
        return;
    }
    const bool admin = m_strip->kind == EditRights::Strip::Kind::AdminOverride;
    const QColor lockColour = admin ? Colours::secondary(palette()) : Colours::named(Colours::Named::Orange, palette());
    const int side = fontMetrics().height();
    m_symbol->setPixmap(Icons::drawn(QStringLiteral("lock.fill"), lockColour).pixmap(side, side));
    m_text->setText(text());
    setAccessibleName(text()); // one element for assistive technologies
    EditAccessFollowing::unhide(this);
    // The background depends on the strip's kind, which can change while the size stays the same,
    // so a repaint is requested explicitly.
    update();
}

void CourseAccessStrip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), tint());
    // A 1 px separator on the last row, painted after the tint so that it stays on top.
    painter.fillRect(QRect(0, height() - 1, width(), 1), palette().color(QPalette::Mid));
}
