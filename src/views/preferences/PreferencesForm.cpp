/*
 * Builds the labels, rows and containers of the settings panes. Colours pass through
 * setTextColour, which writes them into the widget's own palette. secondary also attaches a
 * follower that repeats this when the surrounding palette changes, and caption inherits that
 * because it starts from secondary. coloured and symbolRow set their colour once, when they are
 * built. section and column are a pair: the second hands back the layout the first installed.
 */
#include "views/preferences/PreferencesForm.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QVBoxLayout>

#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/PageScrollArea.h"

namespace {

// Keeps a label in the secondary colour of the palette around it, so that a change of
// theme while the window is open recolours it as well. A colour set on the label since
// (a status turned red) is left alone.
class SecondaryColourFollower : public QObject
{
public:
    // Being a child of the label, the follower is deleted with it, so callers need not keep the
    // pointer.
    explicit SecondaryColourFollower(QWidget* label)
        : QObject(label)
    {
        label->installEventFilter(this);
        apply(label);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        // apply sets the label's palette, which sends a PaletteChange back through this filter;
        // m_applying stops that from recursing. ParentChange matters because the colour comes from
        // the parent, which may only be set later.
        if (!m_applying && (type == QEvent::PaletteChange || type == QEvent::ParentChange)) {
            auto* label = static_cast<QWidget*>(watched);
            // If the label was turned red since, its text colour no longer equals m_applied and
            // the theme change leaves it red.
            if (label->palette().color(QPalette::WindowText) == m_applied) {
                apply(label);
            }
        }
        // The event still has to reach the label, which updates itself on it.
        return false;
    }

private:
    void apply(QWidget* label)
    {
        // The parent's palette is read because the label's own already holds the colour applied
        // earlier.
        const QWidget* around = label->parentWidget();
        m_applied = Colours::secondary(around ? around->palette() : QApplication::palette(label));
        m_applying = true;
        PreferencesForm::setTextColour(label, m_applied);
        m_applying = false;
    }

    QColor m_applied;
    bool m_applying = false;
};

} // namespace

namespace PreferencesForm {

QGroupBox* section(const QString& header, QWidget* parent)
{
    auto* box = new QGroupBox(header, parent);
    auto* layout = new QVBoxLayout(box);
    layout->setSpacing(8);
    return box;
}

QVBoxLayout* column(QGroupBox* section)
{
    // The cast is unchecked, so the box must come from section or have a QVBoxLayout of its own.
    return static_cast<QVBoxLayout*>(section->layout());
}

void checkChoice(QButtonGroup* group, int id)
{
    // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted first.
    // With ids 0 to 2 and id -1, every button ends unchecked, checkedButton is null and the group
    // stays non-exclusive.
    group->setExclusive(false);
    for (QAbstractButton* button : group->buttons()) {
        button->setChecked(group->id(button) == id);
    }
    group->setExclusive(group->checkedButton() != nullptr);
}

void setTextColour(QWidget* widget, const QColor& colour)
{
    // Starting from the palette in force keeps the other roles as they are.
    QPalette tinted = widget->palette();
    tinted.setColor(QPalette::WindowText, colour);
    tinted.setColor(QPalette::Text, colour);
    tinted.setColor(QPalette::ButtonText, colour); // a button draws its text in this role
    widget->setPalette(tinted);
}

QLabel* caption(const QString& text, QWidget* parent)
{
    QLabel* label = secondary(text, parent);
    label->setWordWrap(true);
    QFont small = label->font();
    // A 10 pt font gives 8.5 pt.
    small.setPointSizeF(small.pointSizeF() * 0.85);
    label->setFont(small);
    return label;
}

QLabel* secondary(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    new SecondaryColourFollower(label);
    return label;
}

QLabel* coloured(const QString& text, const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    setTextColour(label, colour);
    return label;
}

QWidget* symbolRow(const QString& symbol, const QString& text, QWidget* parent, int spacing, QColor colour)
{
    if (!colour.isValid()) {
        colour = Colours::secondary(parent ? parent->palette() : QPalette());
    }
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    auto* icon = new QLabel(row);
    // The symbol follows the text size: a font 17 px high gives a 15 px icon.
    const int side = QFontMetrics(row->font()).height() - 2;
    icon->setPixmap(Icons::drawn(symbol, colour).pixmap(side, side));
    layout->addWidget(icon);
    QLabel* label = coloured(text, colour, row);
    label->setWordWrap(true);
    layout->addWidget(label, 1);
    return row;
}

QWidget* scrolling(QWidget* content, QWidget* parent)
{
    // Tab goes from the title row straight to the pane's first field.
    auto* area = new PageScrollArea(parent, PageScrollArea::TabStop::contentOnly);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(content);
    return area;
}

QLabel* colourDot(const QString& colourText, QWidget* parent)
{
    const QColor colour = Colours::fromHex(colourText, Colours::fromHex(Colours::pillGreyHex(), Qt::gray));
    QPixmap pixmap(10, 10);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(0, 0, 10, 10));
    // Painting ends before the label takes its copy of the pixmap.
    painter.end();
    auto* label = new QLabel(parent);
    label->setPixmap(pixmap);
    label->setProperty("colour", colour);
    return label;
}

} // namespace PreferencesForm
