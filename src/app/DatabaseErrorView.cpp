/*
 * Builds a vertically centred column: a red symbol, a title, the error's sentence, its technical
 * text and a quit button. The constructor splits the error text in two and passes each part
 * through one helper that sizes and colours its label. The content is set once; after that, the
 * button only runs the callback it captured.
 */
#include "app/DatabaseErrorView.h"

#include <algorithm>

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "db/DatabaseErrorText.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/ApplicationQuit.h"
#include "views/widgets/TestId.h"

namespace {

// Plain text in the secondary colour, centred: a short text keeps its own width, a
// long one wraps within the maximum.
void fitCentred(QLabel* label, const QString& text)
{
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    // The few extra pixels keep a short text from wrapping at its own width. With the maximum of
    // 400, a text 250 wide gives 254, while one 900 wide gives 400 and wraps.
    const int natural = label->fontMetrics().horizontalAdvance(text) + 4;
    const int width = std::min(DatabaseErrorView::maximumMessageWidth, natural);
    label->setFixedWidth(width);
    // The height depends on where the lines wrap, so it is computed for the width just fixed;
    // without it a long text could be cut off.
    label->setMinimumHeight(label->heightForWidth(width));
    QPalette secondary = label->palette();
    secondary.setColor(QPalette::WindowText, Colours::secondary(secondary));
    label->setPalette(secondary);
}

} // namespace

DatabaseErrorView::DatabaseErrorView(const QString& errorText, std::function<void()> quit, QWidget* parent)
    : QWidget(parent)
{
    // Calling an empty std::function throws, so the default is put in before the button captures
    // it.
    if (!quit) {
        quit = []() { ApplicationQuit::terminateClosingSheets(); };
    }
    TestId::set(this, QStringLiteral("app.database-error"));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(40, 40, 40, 40);
    outer->addStretch(1);
    auto* stack = new QVBoxLayout;
    stack->setSpacing(16);

    auto* symbol = new QLabel(this);
    symbol->setPixmap(
        Icons::drawn(QStringLiteral("exclamationmark.triangle.fill"), Colours::named(Colours::Named::Red, palette()))
            .pixmap(48, 48));
    symbol->setAlignment(Qt::AlignCenter);
    stack->addWidget(symbol, 0, Qt::AlignHCenter);

    auto* title = TestId::set(new QLabel(QStringLiteral("Erreur de base de données"), this),
        QStringLiteral("app.database-error.title"));
    title->setTextFormat(Qt::PlainText);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignCenter);
    stack->addWidget(title, 0, Qt::AlignHCenter);

    // The French sentence, then the technical text on a smaller line that can be copied.
    const DatabaseErrorText text = DatabaseErrorText::split(errorText);
    m_message = TestId::set(new QLabel(text.sentence, this), QStringLiteral("app.database-error.message"));
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    fitCentred(m_message, text.sentence);
    stack->addWidget(m_message, 0, Qt::AlignHCenter);

    m_details = TestId::set(new QLabel(text.technical, this), QStringLiteral("app.database-error.details"));
    QFont small = m_details->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    // The smaller font must be set before the fitting below, which measures the text with the
    // label's current font.
    m_details->setFont(small);
    m_details->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    fitCentred(m_details, text.technical);
    // Without a technical part the label is hidden, so that it takes no room or spacing in the
    // column.
    m_details->setVisible(!text.technical.isEmpty());
    stack->addWidget(m_details, 0, Qt::AlignHCenter);

    m_quit = TestId::set(new QPushButton(QStringLiteral("Quitter"), this), QStringLiteral("app.database-error.quit"));
    m_quit->setDefault(true);
    // Focus given to the view lands on the button, so the keyboard can quit at once.
    setFocusProxy(m_quit);
    connect(m_quit, &QPushButton::clicked, this, [quit = std::move(quit)]() { quit(); });
    stack->addWidget(m_quit, 0, Qt::AlignHCenter);

    outer->addLayout(stack);
    outer->addStretch(1);
}
