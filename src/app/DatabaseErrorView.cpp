#include "app/DatabaseErrorView.h"

#include <algorithm>

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/ApplicationQuit.h"
#include "views/widgets/TestId.h"

DatabaseErrorView::DatabaseErrorView(const QString& errorText, std::function<void()> quit, QWidget* parent)
    : QWidget(parent)
{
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

    m_message = TestId::set(new QLabel(errorText, this), QStringLiteral("app.database-error.message"));
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A short text keeps its own width; a long one wraps within the maximum.
    const int natural = m_message->fontMetrics().horizontalAdvance(errorText) + 4;
    const int width = std::min(maximumMessageWidth, natural);
    m_message->setFixedWidth(width);
    m_message->setMinimumHeight(m_message->heightForWidth(width));
    QPalette secondary = m_message->palette();
    secondary.setColor(QPalette::WindowText, Colours::secondary(secondary));
    m_message->setPalette(secondary);
    stack->addWidget(m_message, 0, Qt::AlignHCenter);

    m_quit = TestId::set(new QPushButton(QStringLiteral("Quitter"), this), QStringLiteral("app.database-error.quit"));
    m_quit->setDefault(true);
    setFocusProxy(m_quit);
    connect(m_quit, &QPushButton::clicked, this, [quit = std::move(quit)]() { quit(); });
    stack->addWidget(m_quit, 0, Qt::AlignHCenter);

    outer->addLayout(stack);
    outer->addStretch(1);
}
