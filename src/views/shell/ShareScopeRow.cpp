/*
 * Draws a tool button whose label wraps onto at most two lines, and moves the choice between
 * sibling rows with the arrow keys. Height, size hints and painting all take their lines from
 * linesFor, so the height asked for fits the text drawn at the same width. An arrow key moves the
 * focus to the neighbouring row at once, but clicks it only later, from the event loop.
 */
#include "views/shell/ShareScopeRow.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QPointer>
#include <QPainter>
#include <QStyleOptionToolButton>
#include <QStylePainter>

#include "views/widgets/TextLines.h"

namespace {

constexpr int kPadX = 4;
constexpr int kPadY = 3;
constexpr int kSpacing = 8;
constexpr int kMaxLines = 2;

} // namespace

ShareScopeRow::ShareScopeRow(const QString& label, QWidget* parent)
    : QToolButton(parent)
    , m_label(label)
{
    setAccessibleName(label);
    setToolTip(QString());
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int ShareScopeRow::textLeft() const
{
    return kPadX + iconSize().width() + kSpacing;
}

QStringList ShareScopeRow::linesFor(int rowWidth) const
{
    return TextLines::upTo(m_label, font(), rowWidth - textLeft() - kPadX, kMaxLines);
}

int ShareScopeRow::heightForWidth(int width) const
{
    // The taller of text and icon decides: two lines of 17 beside a 16 high icon give 34 + 6 = 40.
    const QFontMetrics metrics(font());
    const int text = int(linesFor(width).size()) * metrics.lineSpacing();
    return std::max(text, iconSize().height()) + 2 * kPadY;
}

QSize ShareScopeRow::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int wanted = textLeft() + metrics.horizontalAdvance(m_label) + kPadX;
    // The width asked for is that of the unwrapped label, while the height follows the present
    // width, where the label may need its second line.
    return { wanted, heightForWidth(width() > 0 ? width() : wanted) };
}

QSize ShareScopeRow::minimumSizeHint() const
{
    return { textLeft() + kPadX, heightForWidth(width() > 0 ? width() : textLeft() + kPadX) };
}

void ShareScopeRow::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    // The style draws only the button's background and frame; icon and text are emptied in the
    // option because they are painted by hand below, the text on its wrapped lines.
    option.text.clear();
    option.icon = QIcon();
    painter.drawComplexControl(QStyle::CC_ToolButton, option);

    const QSize icon = iconSize();
    const QRect iconRect(kPadX, (height() - icon.height()) / 2, icon.width(), icon.height());
    this->icon().paint(&painter, iconRect);

    const QStringList lines = shownLines();
    const QFontMetrics metrics(font());
    const int textHeight = int(lines.size()) * metrics.lineSpacing();
    int y = (height() - textHeight) / 2;
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    for (const QString& line : lines) {
        painter.drawText(QRect(textLeft(), y, width() - textLeft() - kPadX, metrics.lineSpacing()),
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
            line);
        y += metrics.lineSpacing();
    }
}

void ShareScopeRow::keyPressEvent(QKeyEvent* event)
{
    const bool down = event->key() == Qt::Key_Down;
    if ((!down && event->key() != Qt::Key_Up) || (event->modifiers() & ~Qt::KeypadModifier) || !parentWidget()) {
        QToolButton::keyPressEvent(event);
        return;
    }
    // The rows of one choice are siblings, made in the order they stand.
    const QList<ShareScopeRow*> rows
        = parentWidget()->findChildren<ShareScopeRow*>(QString(), Qt::FindDirectChildrenOnly);
    const qsizetype at = rows.indexOf(this) + (down ? 1 : -1);
    // The choice does not wrap around: past the first or last row the key is used up without
    // effect.
    if (at < 0 || at >= rows.size()) {
        return;
    }
    // Choosing makes the panel again, this row with it: the choice is made once this
    // key's handling is over, with the keyboard already on the row chosen.
    const QPointer<ShareScopeRow> next(rows.at(at));
    next->setFocus(Qt::TabFocusReason);
    QMetaObject::invokeMethod(
        next,
        [next]() {
            // The pointer is null if the row was destroyed before the queued call ran.
            if (next) {
                next->click();
            }
        },
        Qt::QueuedConnection);
}
