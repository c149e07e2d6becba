/*
 * Shows beside a course who gives it, through one child label whose text, font, tint and margins
 * follow from a decision made in refresh(). The constructor, setInputs() and the service's
 * publications all lead there; it asks the service afresh and records the outcome in m_shown.
 * text() and paintEvent() read that state instead of asking again, so it has to agree with what
 * m_label holds.
 */
#include "views/widgets/CourseOwnerLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include "services/access/EditAccess.h"
#include "services/access/EditRights.h"
#include "views/style/Colours.h"
#include "views/widgets/EditAccessFollowing.h"

CourseOwnerLabel::CourseOwnerLabel(
    const QString& courseId, const std::optional<QString>& yearId, EditAccess& access, QWidget* parent)
    : QWidget(parent)
    , m_access(access)
    , m_courseId(courseId)
    , m_yearId(yearId)
{
    QFont caption2 = font();
    caption2.setPointSizeF(font().pointSizeF() * 0.8);
    setFont(caption2);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_label = new QLabel(this);
    m_label->setTextFormat(Qt::PlainText);
    row->addWidget(m_label);

    // The label and its layout must exist by now, as refresh() uses both without a null check.
    EditAccessFollowing::refreshOnPublication(m_access, this, &CourseOwnerLabel::refresh);
    refresh();
}

void CourseOwnerLabel::setInputs(const QString& courseId, const std::optional<QString>& yearId)
{
    m_courseId = courseId;
    m_yearId = yearId;
    refresh();
}

QString CourseOwnerLabel::text() const
{
    return m_shown == Shown::Nothing ? QString() : m_label->text();
}

void CourseOwnerLabel::refresh()
{
    // Starting from the widget's own font drops the medium weight of an earlier badge when the
    // label turns to names.
    QFont labelFont = font();
    QPalette tinted = m_label->palette();
    if (m_access.myCourseIds(m_yearId).contains(m_courseId)) {
        m_shown = Shown::MyCourse;
        m_label->setText(QStringLiteral("Mon cours"));
        labelFont.setWeight(QFont::Medium);
        tinted.setColor(QPalette::WindowText, Colours::named(Colours::Named::Blue, palette()));
        // Leaves room around the text for the capsule of paintEvent(); the names branch sets the
        // margins back to zero.
        layout()->setContentsMargins(6, 2, 6, 2);
    } else {
        const QStringList names = m_access.teacherNames(m_courseId, m_yearId);
        if (names.isEmpty()) {
            m_shown = Shown::Nothing;
            m_label->clear();
            hide(); // takes no space
            return;
        }
        m_shown = Shown::Names;
        m_label->setText(QStringLiteral("par ") + EditRights::names(names));
        tinted.setColor(QPalette::WindowText, Colours::secondary(palette()));
        layout()->setContentsMargins(0, 0, 0, 0);
    }
    m_label->setFont(labelFont);
    m_label->setPalette(tinted);
    setAccessibleName(m_label->text());
    EditAccessFollowing::unhide(this);
    // The capsule is painted by this widget, not by m_label, so a change of m_shown needs its own
    // repaint.
    update();
}

void CourseOwnerLabel::paintEvent(QPaintEvent*)
{
    if (m_shown != Shown::MyCourse) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath capsule;
    const QRectF box = rect();
    // A radius of half the height makes both ends half circles: a box 20 high gets 10.
    capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.fillPath(capsule, Colours::withOpacity(Colours::named(Colours::Named::Blue, palette()), 0.15));
}
