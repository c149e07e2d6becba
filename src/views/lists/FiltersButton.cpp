/*
 * A button that opens a popup of filters under itself and shows whether filters are active. The
 * popup is built on first use by buildPopover, then hidden and shown again, so the content factory
 * runs once. Whether it is open is read from its visibility rather than stored. The filters belong
 * to the owner: the button emits resetRequested, and the owner reports back through
 * setHasActiveFilters, which updates the icon, text colour, tooltip and reset button.
 */
#include "views/lists/FiltersButton.h"

#include <algorithm>

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QVBoxLayout>

#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/FlatButtonFocus.h"
#include "views/widgets/PlainToolTip.h"
#include "views/widgets/TestId.h"

namespace {

// Popup frame telling its owner when it closes (clicking elsewhere closes it).
class FiltersPopover : public QFrame
{
public:
    // The frame is a child of the button, so Qt deletes it with the button. onHide is called
    // without a check and must not be empty.
    FiltersPopover(QWidget* owner, std::function<void()> onHide)
        : QFrame(owner, Qt::Popup)
        , m_onHide(std::move(onHide))
    {
        setFrameShape(QFrame::StyledPanel);
        setAttribute(Qt::WA_NoMouseReplay); // a click on the button closes without reopening
    }

protected:
    void hideEvent(QHideEvent* event) override
    {
        QFrame::hideEvent(event);
        // Runs for a click elsewhere as well as for setPresented(false), so this one place reports
        // closing.
        m_onHide();
    }

private:
    std::function<void()> m_onHide;
};

} // namespace

FiltersButton::FiltersButton(const QString& testId,
    const QString& title,
    const QString& idleHelp,
    int popoverWidth,
    bool padsContent,
    ContentFactory content,
    QWidget* parent)
    : QPushButton(QStringLiteral("Filtres"), parent)
    , m_testId(testId)
    , m_title(title)
    , m_idleHelp(idleHelp)
    , m_width(popoverWidth)
    , m_padsContent(padsContent)
    , m_content(std::move(content))
{
    setObjectName(testId);
    connect(this, &QPushButton::clicked, this, [this]() { setPresented(!isPresented()); });
    refresh();
}

void FiltersButton::setHasActiveFilters(bool active)
{
    if (active == m_active) {
        return;
    }
    m_active = active;
    refresh();
}

void FiltersButton::refresh()
{
    const QColor accent = palette().color(QPalette::Highlight);
    const QColor primary = palette().color(QPalette::ButtonText);
    setIcon(Icons::drawn(m_active ? QStringLiteral("line.3.horizontal.decrease.circle.fill")
                                  : QStringLiteral("line.3.horizontal.decrease.circle"),
        m_active ? accent : primary));
    // An empty style sheet gives the text back its normal colour.
    setStyleSheet(m_active ? QStringLiteral("QPushButton { color: %1; }").arg(accent.name()) : QString());
    setToolTip(m_active ? QStringLiteral("Filtres actifs — cliquez pour modifier") : PlainToolTip::from(m_idleHelp));
    // There is no reset button until the popover is first built; buildPopover then sets its
    // visibility from m_active, so a change made earlier is not lost.
    if (m_reset) {
        m_reset->setVisible(m_active);
    }
}

bool FiltersButton::isPresented() const
{
    return m_popover && m_popover->isVisible();
}

void FiltersButton::setPresented(bool presented)
{
    if (presented == isPresented()) {
        return;
    }
    if (!presented) {
        // presentedChanged(false) is not emitted here because the popover's hideEvent does it; a
        // second emit would report the closing twice.
        m_popover->hide();
        return;
    }
    QFrame* frame = popover();
    // The content exists by now but is not yet measured, so whatever a slot changes in it here
    // counts in the height that fitPopover computes.
    Q_EMIT aboutToPresent();
    fitPopover();
    // Below the button, its arrow side towards it, kept on the screen.
    QPoint at = mapToGlobal(QPoint((width() - frame->width()) / 2, height()));
    if (const QScreen* s = screen()) {
        const QRect area = s->availableGeometry();
        // The inner max keeps the upper bound from falling below the lower one, which std::clamp
        // does not allow, when the popover is wider than the screen. With an area from 0 to 1919
        // and a width of 300, x stays between 0 and 1619.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - frame->width())));
    }
    frame->move(at);
    frame->show();
    Q_EMIT presentedChanged(true);
}

void FiltersButton::fitPopover()
{
    QFrame* frame = popover();
    QLayout* layout = frame->layout();
    // Brings the layout up to date with the content's latest changes before it is measured.
    layout->activate();
    // A window's own size follows its ideal width, where every line of chips fits on
    // one line: the height is the one the fixed width asks.
    int height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(m_width) : layout->totalSizeHint().height();
    // Raised to the layout's minimum first, then limited by the screen, so the screen has the last
    // word on the height requested: 400 with a minimum of 450 becomes 450, or 420 where only 420
    // is available.
    height = std::max(height, layout->totalMinimumSize().height());
    if (const QScreen* s = screen()) {
        height = std::min(height, s->availableGeometry().height());
    }
    frame->resize(m_width, height);
}

QFrame* FiltersButton::popover()
{
    if (!m_popover) {
        buildPopover();
    }
    return m_popover;
}

void FiltersButton::buildPopover()
{
    auto* frame = new FiltersPopover(this, [this]() { Q_EMIT presentedChanged(false); });
    TestId::set(frame, { m_testId, QStringLiteral("popover") });
    // The width is fixed for good; fitPopover only varies the height.
    frame->setFixedWidth(m_width);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 18, 20, 14);
    auto* title = new QLabel(m_title, frame);
    title->setTextFormat(Qt::PlainText);
    QFont headline = title->font();
    headline.setWeight(QFont::DemiBold);
    title->setFont(headline);
    header->addWidget(title, 0, Qt::AlignBaseline);
    header->addStretch(1);
    m_reset = new QPushButton(QStringLiteral("Réinitialiser"), frame);
    TestId::set(m_reset, { m_testId, QStringLiteral("reset") });
    m_reset->setFlat(true);
    FlatButtonFocus::apply(m_reset);
    m_reset->setCursor(Qt::PointingHandCursor);
    m_reset->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 0; }")
                               .arg(palette().color(QPalette::Highlight).name()));
    m_reset->setVisible(m_active);
    // Only a request: the reset button stays visible until the owner calls
    // setHasActiveFilters(false).
    connect(m_reset, &QPushButton::clicked, this, &FiltersButton::resetRequested); // the popover stays open
    header->addWidget(m_reset, 0, Qt::AlignBaseline);
    column->addLayout(header);

    auto* divider = new QFrame(frame);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    column->addWidget(divider);

    // With no factory, or one returning null, the popover holds just the header and the divider.
    QWidget* content = m_content ? m_content() : nullptr;
    if (content) {
        if (m_padsContent) {
            auto* padded = new QVBoxLayout;
            padded->setContentsMargins(20, 16, 20, 16);
            padded->setSpacing(14);
            padded->addWidget(content);
            column->addLayout(padded);
        } else {
            column->addWidget(content);
        }
    }
    // Set last, so the factory must not present the popover itself: m_popover would still be null
    // and a second frame would be built.
    m_popover = frame;
}
