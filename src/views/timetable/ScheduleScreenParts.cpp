/*
 * Makes the small labels and the rounded shape that the timetable screen is built from. The labels
 * share one base, a plain-text, word-wrapped label in the secondary colour that starts hidden, and
 * the overlay and the symbol row adjust it. A caller keeps the returned label and gives it a text
 * later; for a symbol row this goes through `showNotice`, because the row around the label has its
 * own visibility.
 */
#include "views/timetable/ScheduleScreenParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "models/teachers/Teacher.h"
#include "platform/Settings.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/TestId.h"

namespace ScheduleScreenParts {

QString secondaryStyle()
{
    return QStringLiteral("color: %1;").arg(Colours::secondary().name());
}

QLabel* notice(const QString& id, QWidget* parent)
{
    auto* label = TestId::set(new QLabel(parent), id);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setStyleSheet(secondaryStyle() + QStringLiteral(" font-size: 11px;"));
    label->hide();
    return label;
}

QLabel* overlay(const QString& id, QWidget* parent)
{
    auto* label = notice(id, parent);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setAlignment(Qt::AlignCenter);
    // Replaces the style sheet set by `notice`, so the 11px size goes and only the colour stays.
    label->setStyleSheet(secondaryStyle());
    return label;
}

QLabel* symbolNotice(const QString& id, const QString& symbol, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    auto* mark = new QLabel(row);
    // The symbol is as high as a line of text in the label's font.
    const int size = mark->fontMetrics().height();
    mark->setPixmap(Icons::drawn(symbol, Colours::secondary()).pixmap(size, size));
    mark->setAlignment(Qt::AlignTop);
    line->addWidget(mark, 0, Qt::AlignTop);
    QLabel* text = notice(id, row);
    line->addWidget(text, 1);
    row->hide();
    return text;
}

void showNotice(QLabel* notice, const QString& text)
{
    notice->setText(text);
    notice->setVisible(!text.isEmpty());
    // The row must follow, or its symbol would stay on screen alone. The label needs a parent made
    // for it: a plain `notice` label would show or hide its host here.
    notice->parentWidget()->setVisible(!text.isEmpty());
}

QString teacherName(const Teacher& teacher, const Settings* settings)
{
    return settings ? Teacher::formatDisplayName(teacher.firstName, teacher.lastName, std::nullopt, *settings)
                    : Teacher::formatDisplayName(teacher.firstName, teacher.lastName);
}

Capsule::Capsule(const QColor& fill, QWidget* parent)
    : QWidget(parent)
    , m_fill(fill)
{
}

void Capsule::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_fill);
    const QRectF area = QRectF(rect());
    // Half the height makes the ends half circles: a capsule 20 high gets a radius of 10.
    const qreal radius = area.height() / 2;
    painter.drawRoundedRect(area, radius, radius);
}

} // namespace ScheduleScreenParts
