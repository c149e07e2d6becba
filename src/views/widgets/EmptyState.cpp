/*
 * Builds a centred column of symbol, title, subtitle and optional button, and keeps the two texts
 * sized to the widget. The constructor measures each text's width on a single line once and stores
 * it. fitTexts turns those stored widths into label sizes, first from the constructor and then at
 * each resize.
 */
#include "views/widgets/EmptyState.h"

#include <algorithm>

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "views/style/Colours.h"
#include "views/style/Icons.h"

QString EmptyState::noYearText()
{
    return QStringLiteral(
        "Créez une année académique avec « Nouvelle année académique… » dans le menu des années de la barre d'outils.");
}

EmptyState::EmptyState(const QString& icon,
    const QString& title,
    const QString& subtitle,
    const QString& actionTitle,
    std::function<void()> action,
    const QString& actionTestId,
    QWidget* parent)
    : QWidget(parent)
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base); // the control background
    // The widget itself carries both texts for screen readers, as "title. subtitle".
    setAccessibleName(title + QStringLiteral(". ") + subtitle);

    auto* outer = new QVBoxLayout(this);
    // This stretch and the equal one added last share the spare height, which keeps the column in
    // the middle.
    outer->addStretch(1);
    auto* stack = new QVBoxLayout;
    stack->setSpacing(16);
    stack->setAlignment(Qt::AlignHCenter);

    const QColor tertiary = Colours::withOpacity(Colours::secondary(palette()), 0.5);
    auto* symbol = new QLabel(this);
    symbol->setPixmap(Icons::drawn(icon, tertiary).pixmap(48, 48));
    symbol->setAlignment(Qt::AlignCenter);
    stack->addWidget(symbol, 0, Qt::AlignHCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    auto* titleLabel = new QLabel(title, this);
    titleLabel->setTextFormat(Qt::PlainText);
    QFont title3 = titleLabel->font();
    title3.setPointSizeF(title3.pointSizeF() * 1.25);
    title3.setWeight(QFont::DemiBold);
    titleLabel->setFont(title3);
    titleLabel->setAlignment(Qt::AlignCenter);
    titleLabel->setWordWrap(true);
    texts->addWidget(titleLabel, 0, Qt::AlignHCenter);
    m_title = titleLabel;
    // Measured with the enlarged, bolder font, so title3 must be complete by now; the 4 extra
    // pixels are slack against wrapping a title that just fits.
    m_titleWidth = QFontMetrics(title3).horizontalAdvance(title) + 4;

    auto* subtitleLabel = new QLabel(subtitle, this);
    subtitleLabel->setTextFormat(Qt::PlainText);
    subtitleLabel->setWordWrap(true);
    subtitleLabel->setAlignment(Qt::AlignCenter);
    // Wraps within 320; a short subtitle keeps its own width.
    m_subtitle = subtitleLabel;
    // A subtitle measuring 200 keeps 204; one measuring 500 is held to 320 and wraps.
    m_subtitleWidth = std::min(320, subtitleLabel->fontMetrics().horizontalAdvance(subtitle) + 4);
    // The widget has no laid-out width yet, so one is assumed. The 40 covers the 24 that fitTexts
    // takes off: a subtitle of 204 gives a room of 220, and a wider title wraps there until the
    // first resize.
    fitTexts(m_subtitleWidth + 40);
    QPalette p = subtitleLabel->palette();
    p.setColor(QPalette::WindowText, Colours::secondary(p));
    subtitleLabel->setPalette(p);
    texts->addWidget(subtitleLabel, 0, Qt::AlignHCenter);
    stack->addLayout(texts);

    // When either is missing, m_button stays null and so does what actionButton() returns.
    if (!actionTitle.isEmpty() && action) {
        m_button = new QPushButton(actionTitle, this);
        m_button->setObjectName(actionTestId);
        m_button->setDefault(true); // the prominent style
        // The action is moved into the connection, so it is empty from here on and had to be
        // tested before.
        connect(m_button, &QPushButton::clicked, this, [action = std::move(action)]() { action(); });
        stack->addSpacing(4);
        stack->addWidget(m_button, 0, Qt::AlignHCenter);
    }
    outer->addLayout(stack);
    outer->addStretch(1);
}

void EmptyState::fitTexts(int available)
{
    // A centred item gets its size hint, whose height is not that of the wrapped
    // lines: each text gets its width (never more than the room there is) and the
    // height of its lines at that width.
    const int room = std::max(40, available - 24);
    for (const auto& [label, natural] :
        { std::pair { m_title, m_titleWidth }, std::pair { m_subtitle, m_subtitleWidth } }) {
        if (!label) {
            continue;
        }
        // The stored widths are never altered, so texts widen again when the widget does. At 300
        // wide the room is 276 and a 320 subtitle shrinks to it; below 64 wide the room stays at
        // 40.
        const int width = std::min(natural, room);
        label->setFixedWidth(width);
        label->setMinimumHeight(label->heightForWidth(width));
    }
}

void EmptyState::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitTexts(width());
}
