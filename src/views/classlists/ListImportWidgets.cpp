/*
 * Builds labels, warning lines, buttons and fonts with one look for the import pages. The
 * functions keep no state: each widget belongs to the parent passed in, and showWarning depends on
 * the parent and child arrangement that warningLine sets up.
 */
#include "views/classlists/ListImportWidgets.h"

#include <QColor>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/TestId.h"

namespace ListImportWidgets {

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Without this QLabel guesses the format, and text that looks like HTML would be rendered
    // instead of shown.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel* titleLabel(const QString& text, QWidget* parent)
{
    QLabel* label = plainLabel(text, parent);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 1.3);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

void paint(QLabel* label, const QColor& colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

void shrink(QLabel* label, double factor)
{
    // Scales the present size, so calls add up: 10 pt at 0.9 gives 9, then 8.1.
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * factor);
    label->setFont(font);
}

QWidget* warningLine(const QString& testId, QLabel** text, QWidget* parent)
{
    auto* line = new QWidget(parent);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    const QColor orange = Colours::named(Colours::Named::Orange, line->palette());
    auto* icon = new QLabel(line);
    const int size = QFontMetrics(icon->font()).height();
    icon->setPixmap(Icons::drawn(QStringLiteral("exclamationmark.triangle.fill"), orange).pixmap(size, size));
    row->addWidget(icon, 0, Qt::AlignTop);
    *text = plainLabel(QString(), line);
    TestId::set(*text, testId);
    (*text)->setWordWrap(true);
    paint(*text, orange);
    row->addWidget(*text, 1);
    line->hide();
    return line;
}

void showWarning(QLabel* text, const std::optional<QString>& message)
{
    text->setText(message.value_or(QString()));
    // Acts on the label's parent to take the icon along, so the label must come from warningLine.
    // A present but empty message still shows the line.
    text->parentWidget()->setVisible(message.has_value());
}

QPushButton* button(const QString& text, const QString& testId, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    TestId::set(b, testId);
    // Inside a QDialog push buttons are auto-default, and a focused one would take Return from the
    // sheet's chosen default.
    b->setAutoDefault(false);
    return b;
}

QFrame* divider(QFrame::Shape shape, QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(shape);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QFont codeFont(const QFont& base)
{
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::TypeWriter);
    // A fifth larger than the text beside it: smaller, the zero's dot fades to a grey
    // pixel or two.
    if (base.pointSizeF() > 0) {
        font.setPointSizeF(base.pointSizeF() * 1.2);
    } else {
        // A font set in pixels reports a point size of -1. Pixel sizes are whole numbers, so 14 px
        // gives 16.8, rounded to 17.
        font.setPixelSize(qRound(base.pixelSize() * 1.2));
    }
    return font;
}

} // namespace ListImportWidgets
