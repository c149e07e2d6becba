/*
 * Lists the substitute links of the offer's source year as checkboxes and copies the ticked ones
 * to the target year. The first show starts loadLines, which passes its result to showLines; each
 * toggle updates m_chosen, which refreshConfirm reads and confirm sends to the service. After
 * every wait a LoadGuard ticket is checked before the sheet is touched again. The YearService is
 * held by reference and used even in the destructor, so it must outlive the sheet.
 */
#include "views/shell/CarryOverSuppleantsSheet.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "platform/AppError.h"
#include "services/core/LoadGuard.h"
#include "views/style/Colours.h"
#include "views/widgets/TestId.h"

CarryOverSuppleantsSheet::CarryOverSuppleantsSheet(
    YearService::SuppleantOffer offer, YearService& years, std::function<QCoro::Task<>()> onCarried, QWidget* parent)
    : QDialog(parent)
    , m_offer(std::move(offer))
    , m_years(years)
    , m_onCarried(std::move(onCarried))
{
    TestId::set(this, QStringLiteral("nav.carry-over"));
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Reconduire les suppléances ?"));
    setMinimumSize(460, 300);

    auto* column = new QVBoxLayout(this);
    column->setSpacing(12);
    auto* title = new QLabel(QStringLiteral("Reconduire les suppléances ?"), this);
    QFont font = title->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.3);
    title->setFont(font);
    column->addWidget(title);

    auto* area = new QScrollArea(this);
    area->setWidgetResizable(true);
    area->setMinimumHeight(160);
    auto* box = new QWidget(area);
    m_lines = new QVBoxLayout(box);
    // The stretch stays the last item and pushes the lines to the top; showLines relies on it
    // being there.
    m_lines->addStretch(1);
    area->setWidget(box);
    column->addWidget(area, 1);

    m_error = TestId::set(new QLabel(this), QStringLiteral("nav.carry-over.error"));
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    QPalette red = m_error->palette();
    red.setColor(QPalette::WindowText, Colours::named(Colours::Named::Red, palette()));
    m_error->setPalette(red);
    m_error->hide();
    column->addWidget(m_error);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* skip = TestId::set(
        new QPushButton(QStringLiteral("Ne pas reconduire"), this), QStringLiteral("nav.carry-over.skip"));
    // An auto-default button becomes the default when it takes focus, and Enter would then press
    // it instead of the confirm button.
    skip->setAutoDefault(false);
    connect(skip, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(skip);
    m_confirm = TestId::set(
        new QPushButton(QStringLiteral("Reconduire la sélection"), this), QStringLiteral("nav.carry-over.confirm"));
    m_confirm->setDefault(true);
    connect(m_confirm, &QPushButton::clicked, this, [this]() { confirm(); });
    buttons->addWidget(m_confirm);
    column->addLayout(buttons);
    refreshConfirm();
}

CarryOverSuppleantsSheet::~CarryOverSuppleantsSheet()
{
    // Covers a sheet destroyed without passing through done, for instance along with its parent.
    // After done, the flag prevents a second clearing, which could wipe an offer set in the
    // meantime.
    if (!m_offerCleared) {
        m_years.setSuppleantOffer(std::nullopt);
    }
}

void CarryOverSuppleantsSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A dialog can receive several show events, and showLines only appends, so a second load would
    // list every line twice.
    if (!m_loadStarted) {
        m_loadStarted = true;
        loadLines();
    }
}

// accept, reject and the window's close button all lead here in QDialog, so one override covers
// them.
void CarryOverSuppleantsSheet::done(int result)
{
    QDialog::done(result);
    m_offerCleared = true;
    m_years.setSuppleantOffer(std::nullopt);
}

QCoro::Task<> CarryOverSuppleantsSheet::loadLines()
{
    const LoadGuard::Ticket ticket = LoadGuard::watch(this);
    const QList<YearService::SuppleantLine> lines = co_await m_years.pendingSuppleantLines(m_offer.fromYear);
    if (!ticket.isCurrent()) {
        co_return;
    }
    showLines(lines);
}

void CarryOverSuppleantsSheet::showLines(const QList<YearService::SuppleantLine>& lines)
{
    QWidget* box = m_lines->parentWidget();
    for (const YearService::SuppleantLine& line : lines) {
        // Names are shown as written: an "&" in one is no shortcut.
        auto* toggle = new QCheckBox(QString(line.label).replace(QLatin1Char('&'), QStringLiteral("&&")), box);
        TestId::set(toggle,
            { QStringLiteral("nav.carry-over.line"), line.link.teacherId + QLatin1Char(':') + line.link.courseId });
        // Copied for the lambda, because the list that `line` refers to is gone by the time a box
        // is toggled.
        const TeamLink link = line.link;
        connect(toggle, &QCheckBox::toggled, this, [this, link](bool on) {
            if (on) {
                m_chosen.insert(link);
            } else {
                m_chosen.remove(link);
            }
            refreshConfirm();
        });
        // The last index is the stretch's: with two boxes present count() is 3, so the third goes
        // in at 2, after the others and before the stretch.
        m_lines->insertWidget(m_lines->count() - 1, toggle);
    }
}

void CarryOverSuppleantsSheet::refreshConfirm()
{
    m_confirm->setEnabled(!m_chosen.isEmpty());
}

QCoro::Task<> CarryOverSuppleantsSheet::confirm()
{
    // The button is disabled while nothing is ticked, but confirm is public and can be called
    // directly.
    if (m_chosen.isEmpty()) {
        co_return;
    }
    const LoadGuard::Ticket ticket = LoadGuard::watch(this);
    // The handlers only record the text; the error label is touched after the ticket check.
    std::optional<QString> failure;
    try {
        co_await m_years.carrySuppleants(m_chosen, m_offer.toYear);
    } catch (const AppError& error) {
        failure = error.message();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!ticket.isCurrent()) {
        co_return;
    }
    if (failure) {
        m_error->setText(*failure);
        m_error->show();
        co_return;
    }
    if (m_onCarried) {
        co_await m_onCarried();
    }
    // The callback was another wait during which the sheet may have gone, so the ticket is checked
    // again before closing.
    if (ticket.isCurrent()) {
        accept();
    }
}
