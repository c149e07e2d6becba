#include "views/alerts/CrossAlertRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/AppError.h"
#include "services/alerts/AlertCenter.h"
#include "views/style/Colours.h"
#include "views/widgets/TestId.h"

namespace {

QLabel* crossRowLabel(const QString& text, QWidget* parent, bool caption, const QColor& colour)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (caption) {
        QFont font = label->font();
        font.setPointSizeF(font.pointSizeF() * 0.85);
        label->setFont(font);
    }
    if (colour.isValid()) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, colour);
        label->setPalette(p);
    }
    return label;
}

} // namespace

QString CrossAlertRow::rowKey(const CrossAlert& alert)
{
    QString key = alert.id;
    return key.replace(QLatin1Char('|'), QLatin1Char(':'));
}

QString CrossAlertRow::capitalised(const QString& text)
{
    if (text.isEmpty()) {
        return text;
    }
    return text.left(1).toUpper() + text.mid(1);
}

CrossAlertRow::CrossAlertRow(const CrossAlert& alert,
    const CrossAlertLookup& lookup,
    const CrossAlertLookup::Colleagues& colleagues,
    AlertCenter& center,
    std::function<void(const QString&)> onOpenStudent,
    std::function<void(const CrossAlert&)> onResolve,
    QWidget* parent)
    : QWidget(parent)
    , m_alert(alert)
    , m_center(center)
{
    const QString key = rowKey(alert);
    TestId::set(this, { QStringLiteral("alerts.cross.row"), key });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 3, 0, 3);
    column->setSpacing(2);

    auto* line = new QHBoxLayout;
    line->setContentsMargins(18, 0, 0, 0);
    line->setSpacing(10);
    m_name = TestId::set(new QPushButton(lookup.studentName(alert.studentId), this),
        { QStringLiteral("alerts.cross.open-student"), key });
    m_name->setFlat(true);
    m_name->setCursor(Qt::PointingHandCursor);
    m_name->setToolTip(QStringLiteral("Ouvrir la fiche"));
    QFont medium = m_name->font();
    medium.setWeight(QFont::Medium);
    m_name->setFont(medium);
    connect(m_name, &QPushButton::clicked, this, [this, onOpenStudent]() {
        if (onOpenStudent) {
            onOpenStudent(m_alert.studentId);
        }
    });
    line->addWidget(m_name);
    line->addStretch(1);
    if (alert.isActive()) {
        m_action = TestId::set(
            new QPushButton(QStringLiteral("Résoudre…"), this), { QStringLiteral("alerts.cross.resolve"), key });
        connect(m_action, &QPushButton::clicked, this, [this, onResolve]() {
            if (onResolve) {
                onResolve(m_alert);
            }
        });
    } else {
        m_action = TestId::set(
            new QPushButton(QStringLiteral("Rouvrir"), this), { QStringLiteral("alerts.cross.reopen"), key });
        connect(m_action, &QPushButton::clicked, this, [this]() { reopen(); });
    }
    line->addWidget(m_action);
    column->addLayout(line);

    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(18, 0, 0, 0);
    texts->setSpacing(2);
    const QColor secondary = palette().color(QPalette::PlaceholderText);
    texts->addWidget(crossRowLabel(capitalised(lookup.mainLine(alert)), this, false, QColor()));
    if (const std::optional<QString> detail = lookup.detailLine(alert, colleagues)) {
        texts->addWidget(crossRowLabel(*detail, this, true, secondary));
    }
    if (alert.resolution) {
        texts->addWidget(crossRowLabel(lookup.resolvedLine(*alert.resolution), this, true, secondary));
    }
    m_error = TestId::set(crossRowLabel(QString(), this, true, Colours::named(Colours::Named::Red, palette())),
        { QStringLiteral("alerts.cross.error"), key });
    m_error->hide();
    texts->addWidget(m_error);
    column->addLayout(texts);
}

void CrossAlertRow::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Colours::Named colour = Colours::Named::Green;
    if (m_alert.isActive()) {
        colour = m_alert.rule == AlertRule::AbsencesRepeated ? Colours::Named::Orange : Colours::Named::Red;
    }
    painter.setPen(Qt::NoPen);
    QColor fill = Colours::named(colour, palette());
    if (!m_alert.isActive()) {
        fill.setAlphaF(0.8);
    }
    painter.setBrush(fill);
    const QRect name = m_name->geometry();
    painter.drawEllipse(QRectF(4, name.center().y() - 3, 8, 8));
}

QCoro::Task<> CrossAlertRow::reopen()
{
    QPointer<CrossAlertRow> self(this);
    m_action->setEnabled(false);
    m_error->hide();
    AlertCenter* center = &m_center;
    const CrossAlert alert = m_alert;
    std::optional<QString> failure;
    try {
        co_await center->append(alert, QStringLiteral("reopened"), std::nullopt);
    } catch (const std::exception& error) {
        failure = AppError::messageOf(error);
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        m_error->setText(*failure);
        m_error->show();
    }
    m_action->setEnabled(true);
}
