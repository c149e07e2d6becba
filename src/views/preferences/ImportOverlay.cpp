/*
 * Shows import progress on a translucent rounded card that is created hidden and leaves showing
 * and hiding to its owner. restart puts the bar in its busy state with no count, and setRows turns
 * it into a measured bar with a text once a total is known. An import that never reports a
 * positive total therefore stays busy to the end.
 */
#include "views/preferences/ImportOverlay.h"

#include <algorithm>

#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QVBoxLayout>

#include "models/common/NumberTexts.h"
#include "views/style/Colours.h"
#include "views/widgets/TestId.h"

ImportOverlay::ImportOverlay(QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(8);
    m_bar = new QProgressBar(this);
    m_bar->setTextVisible(false);
    m_bar->setFixedWidth(160);
    column->addWidget(m_bar, 0, Qt::AlignHCenter);
    auto* label = new QLabel(QStringLiteral("Import en cours…"), this);
    label->setAlignment(Qt::AlignCenter);
    column->addWidget(label);
    m_count = TestId::set(new QLabel(this), QStringLiteral("prefs.transfer.importing.rows"));
    m_count->setAlignment(Qt::AlignCenter);
    QPalette secondary = m_count->palette();
    secondary.setColor(QPalette::WindowText, Colours::secondary(secondary));
    m_count->setPalette(secondary);
    // As wide as the longest count it may show, so that the card keeps its size.
    m_count->setMinimumWidth(m_count->fontMetrics().horizontalAdvance(rowsText(8888888, 8888888)));
    column->addWidget(m_count);
    restart();
    hide();
}

void ImportOverlay::restart()
{
    // A range of 0 to 0 is how QProgressBar is told to show a busy animation instead of a share
    // done.
    m_bar->setRange(0, 0);
    m_count->clear();
}

void ImportOverlay::setRows(qint64 rows, qint64 total)
{
    // Without a positive total there is no share to compute, and zero would be a division by zero;
    // the bar and text stay as they were.
    if (total <= 0) {
        return;
    }
    // The bar counts thousandths, which any number of rows fits.
    m_bar->setRange(0, 1000);
    // For 412 500 rows of 1 650 000 this gives 250, a quarter of the bar. The product is taken in
    // 64 bits, and the clamp keeps a count above the total at 1000.
    m_bar->setValue(int(std::clamp<qint64>(rows * 1000 / total, 0, 1000)));
    m_count->setText(rowsText(rows, total));
}

QString ImportOverlay::countText() const
{
    return m_count->text();
}

QString ImportOverlay::rowsText(qint64 rows, qint64 total)
{
    // French uses the singular for 0 and 1, so the plural starts at 2.
    return NumberTexts::integer(rows)
        + (rows >= 2 ? QStringLiteral(" lignes écrites sur ") : QStringLiteral(" ligne écrite sur "))
        + NumberTexts::integer(total);
}

void ImportOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor card = palette().color(QPalette::Window);
    card.setAlphaF(0.92);
    painter.setPen(QPen(palette().color(QPalette::Mid), 0.5));
    painter.setBrush(card);
    // The half-pixel inset keeps the antialiased outline inside the widget, where it is not
    // clipped.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}
