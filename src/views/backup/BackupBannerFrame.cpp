/*
 * Lays out symbol, message and close button in one horizontal row and paints the background
 * itself. Derived banners add their own widgets through addButton, which uses the close button as
 * its anchor.
 */
#include "views/backup/BackupBannerFrame.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

#include "views/style/Icons.h"
#include "views/widgets/ClickableCursor.h"
#include "views/widgets/TestId.h"

BackupBannerFrame::BackupBannerFrame(
    const QIcon& symbol, const QString& message, const QColor& tint, const QString& closeIdentifier, QWidget* parent)
    : QWidget(parent)
    , m_tint(tint)
{
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(14, 8, 14, 8);
    m_row->setSpacing(10);

    auto* symbolLabel = new QLabel(this);
    symbolLabel->setPixmap(symbol.pixmap(16, 16));
    m_row->addWidget(symbolLabel, 0, Qt::AlignVCenter);

    m_message = new QLabel(this);
    // Plain text keeps characters such as "<" in a message from being read as markup.
    m_message->setTextFormat(Qt::PlainText);
    m_message->setText(message);
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    m_message->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Room for a few words per line, however long the buttons' titles grow.
    m_message->setMinimumWidth(240);
    m_row->addWidget(m_message, 1);

    auto* close = new QToolButton(this);
    close->setIcon(Icons::icon(QStringLiteral("xmark")));
    close->setToolTip(QStringLiteral("Masquer"));
    close->setAccessibleName(QStringLiteral("Masquer"));
    ClickableCursor::plainClickable(close);
    TestId::set(close, closeIdentifier);
    m_row->addWidget(close, 0, Qt::AlignVCenter);
    m_close = close;
}

QString BackupBannerFrame::message() const
{
    return m_message->text();
}

void BackupBannerFrame::addButton(QWidget* item)
{
    // The row starts as symbol 0, message 1, close 2, so the first item goes in at 2 and pushes
    // the close button to 3; a second goes in at 3. Items thus keep the order of the calls.
    m_row->insertWidget(m_row->indexOf(m_close), item, 0, Qt::AlignVCenter);
}

void BackupBannerFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_tint);
    // Drawn after the tint, which would otherwise cover this one-pixel line.
    painter.fillRect(QRect(0, height() - 1, width(), 1), palette().color(QPalette::Mid));
}
