/*
 * A dialog that previews how many sessions a course's slots would give over a period, then creates
 * them on confirmation. build() makes the widgets once, and refresh() derives the page, texts and
 * buttons from the state flags, so each change of state is followed by a call to it. The work is
 * done by two coroutines, preview() and run(), which take the sheet as a QPointer and their data
 * by value, so they can finish after the dialog is closed. A failed run() starts preview() again,
 * because part of the sessions may already exist.
 */
#include "views/timetable/GenerateSessionsSheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "platform/AppError.h"
#include "services/access/EditAccess.h"
#include "services/timetable/ScheduleViewModel.h"
#include "services/timetable/SessionWriter.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/timetable/AttendanceSessionWriter.h"
#include "views/timetable/ScheduleTexts.h"
#include "views/widgets/TestId.h"

namespace {

// name() gives the #rrggbb form, so pure red becomes "color: #ff0000;" and any transparency is
// dropped.
QString sheetColour(const QColor& c)
{
    return QStringLiteral("color: %1;").arg(c.name());
}

QLabel* sheetLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Names come from data; by default a QLabel would guess the format and could render markup
    // found in them.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The symbol `symbol` at the height of `parent`'s text, in `colour`.
QLabel* sheetSymbol(const QString& symbol, const QColor& colour, int size, QWidget* parent)
{
    auto* mark = new QLabel(parent);
    mark->setPixmap(Icons::drawn(symbol, colour).pixmap(size, size));
    return mark;
}

// A text led by its symbol, both in `colour` (the text's own colour when invalid).
QWidget* symbolText(const QString& symbol, QLabel* text, const QColor& colour, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    const QColor shown = colour.isValid() ? colour : text->palette().color(QPalette::WindowText);
    // The colour is applied to the symbol here; the text keeps the style its caller gave it.
    line->addWidget(sheetSymbol(symbol, shown, text->fontMetrics().height(), row));
    text->setParent(row);
    line->addWidget(text);
    return row;
}

} // namespace

GenerateSessionsSheet::GenerateSessionsSheet(const TimetableContext& context,
    std::shared_ptr<SessionWriter> writer,
    Course course,
    AcademicPeriod period,
    QList<ScheduleSlot> periodSlots,
    std::function<void()> onGenerated,
    QWidget* parent)
    : QDialog(parent)
    , m_context(context)
    , m_writer(std::move(writer))
    , m_course(std::move(course))
    , m_period(std::move(period))
    , m_slots(std::move(periodSlots))
    , m_onGenerated(std::move(onGenerated))
{
    // Has to come first: loadPreview() calls refresh(), which writes to the widgets made here.
    build();
    loadPreview();
}

// French keeps the singular for zero: 0 gives "0 séance", 1 gives "1 séance" and 2 gives "2
// séances".
QString GenerateSessionsSheet::totalText(int total)
{
    return QString::number(total) + (total <= 1 ? QStringLiteral(" séance") : QStringLiteral(" séances"));
}

QString GenerateSessionsSheet::resultText(int created)
{
    return QString::number(created)
        + (created <= 1 ? QStringLiteral(" séance créée") : QStringLiteral(" séances créées"));
}

QString GenerateSessionsSheet::slotTitle(const ScheduleSlot& slot)
{
    return ScheduleTexts::dayName(slot.dayOfWeek) + QStringLiteral("  ")
        + ScheduleTexts::timeRange(slot.startTime, slot.endTime);
}

// Below 1 the text is empty; 1 gives "1 déjà existante" and 3 gives "3 déjà existantes".
QString GenerateSessionsSheet::existingText(int count)
{
    if (count < 1) {
        return {};
    }
    return QString::number(count)
        + (count == 1 ? QStringLiteral(" déjà existante") : QStringLiteral(" déjà existantes"));
}

QString GenerateSessionsSheet::exceptionText(int count)
{
    if (count < 1) {
        return {};
    }
    return QString::number(count) + (count == 1 ? QStringLiteral(" exception") : QStringLiteral(" exceptions"));
}

// Adds up the dates still to create over all the slots: previews with 3, 0 and 5 dates give 8.
int GenerateSessionsSheet::totalToCreate() const
{
    int total = 0;
    for (const SlotGenerationPreview& preview : m_previews) {
        total += int(preview.datesToCreate.size());
    }
    return total;
}

// False during any running work and after a success. m_generated is an optional tested for
// presence, so even a result of 0 created sessions rules out a second run.
bool GenerateSessionsSheet::canGenerate() const
{
    return !m_loading && !m_refreshing && !m_generating && !m_generated && totalToCreate() > 0;
}

// The pages are reached by index in refresh(), so the order of the addWidget() calls is fixed: 0
// loading, 1 preview, 2 result.
void GenerateSessionsSheet::build()
{
    setWindowTitle(QStringLiteral("Générer les séances"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(420, 300);
    TestId::set(this, QStringLiteral("schedule.generate"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* pagesHolder = new QWidget(this);
    m_pages = new QStackedLayout(pagesHolder);
    column->addWidget(pagesHolder, 1);

    // A busy indicator over its text while the preview is computed.
    auto* loading = new QWidget(pagesHolder);
    auto* loadingColumn = new QVBoxLayout(loading);
    loadingColumn->addStretch(1);
    auto* spinner = new QProgressBar(loading);
    // An empty range turns the bar into a busy indicator without a percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(120, 6);
    loadingColumn->addWidget(spinner, 0, Qt::AlignHCenter);
    auto* loadingText = sheetLabel(QStringLiteral("Calcul en cours…"), loading);
    loadingText->setAlignment(Qt::AlignCenter);
    loadingColumn->addWidget(loadingText);
    loadingColumn->addStretch(1);
    m_pages->addWidget(loading);

    auto* scroll = new QScrollArea(pagesHolder);
    // Lets the content follow the width of the dialog instead of keeping its own size.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget(scroll);
    auto* listColumn = new QVBoxLayout(list);
    listColumn->setContentsMargins(16, 14, 16, 14);
    listColumn->setSpacing(10);
    auto* top = new QHBoxLayout;
    auto* periodName = sheetLabel(m_period.name, list);
    auto* courseName = sheetLabel(m_course.name, list);
    courseName->setStyleSheet(sheetColour(Colours::secondary()));
    top->addWidget(symbolText(QStringLiteral("calendar"), periodName, QColor(), list));
    top->addStretch(1);
    top->addWidget(courseName);
    listColumn->addLayout(top);
    auto* slotsTitle = sheetLabel(QStringLiteral("Créneaux"), list);
    QFont bold = slotsTitle->font();
    bold.setWeight(QFont::DemiBold);
    slotsTitle->setFont(bold);
    listColumn->addWidget(slotsTitle);
    // The slots have a layout of their own, so rebuildRows() can empty it without touching the
    // heading or the total.
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(6);
    listColumn->addLayout(m_rows);
    auto* totalLine = new QHBoxLayout;
    auto* totalTitle = sheetLabel(QStringLiteral("Total à créer"), list);
    totalTitle->setFont(bold);
    m_total = TestId::set(sheetLabel(QString(), list), QStringLiteral("schedule.generate.total"));
    m_total->setFont(bold);
    totalLine->addWidget(totalTitle);
    totalLine->addStretch(1);
    totalLine->addWidget(m_total);
    listColumn->addLayout(totalLine);
    m_errorLabel = TestId::set(sheetLabel(QString(), list), QStringLiteral("schedule.generate.error"));
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setStyleSheet(sheetColour(Colours::named(Colours::Named::Red)));
    listColumn->addWidget(m_errorLabel);
    listColumn->addStretch(1);
    scroll->setWidget(list);
    m_pages->addWidget(scroll);

    auto* result = new QWidget(pagesHolder);
    auto* resultColumn = new QVBoxLayout(result);
    resultColumn->setSpacing(16);
    resultColumn->addStretch(1);
    auto* check
        = sheetSymbol(QStringLiteral("checkmark.circle.fill"), Colours::named(Colours::Named::Green), 48, result);
    check->setAlignment(Qt::AlignCenter);
    resultColumn->addWidget(check);
    m_result = TestId::set(sheetLabel(QString(), result), QStringLiteral("schedule.generate.result"));
    QFont resultFont = m_result->font();
    // Relative to the label's font: 12 points become 15.
    resultFont.setPointSizeF(resultFont.pointSizeF() * 1.25);
    resultFont.setWeight(QFont::DemiBold);
    m_result->setFont(resultFont);
    m_result->setAlignment(Qt::AlignCenter);
    resultColumn->addWidget(m_result);
    auto* note = sheetLabel(QStringLiteral("Les séances ont été ajoutées à votre planning."), result);
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignCenter);
    note->setStyleSheet(sheetColour(Colours::secondary()));
    resultColumn->addWidget(note);
    resultColumn->addStretch(1);
    m_pages->addWidget(result);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(12, 12, 12, 12);
    bar->addStretch(1);
    m_cancel
        = TestId::set(new QPushButton(QStringLiteral("Annuler"), this), QStringLiteral("schedule.generate.cancel"));
    // Buttons in a dialog are auto-default, so a focused "Annuler" would take over the Enter key
    // from "Générer".
    m_cancel->setAutoDefault(false);
    m_confirm
        = TestId::set(new QPushButton(QStringLiteral("Générer"), this), QStringLiteral("schedule.generate.confirm"));
    m_confirm->setDefault(true);
    bar->addWidget(m_cancel);
    bar->addWidget(m_confirm);
    column->addLayout(bar);
    // Closing the sheet does not stop a generation under way; run() goes on without it.
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &GenerateSessionsSheet::generate);
}

void GenerateSessionsSheet::rebuildRows()
{
    // takeAt() only detaches the item from the layout. The widget has to be deleted as well, or it
    // would remain a child of the page and stay on screen.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Also reached after a failed preview, which empties the list; the error label then gives the
    // reason.
    if (m_previews.isEmpty()) {
        auto* empty = sheetLabel(QStringLiteral("Aucun créneau pour cette période."), nullptr);
        empty->setStyleSheet(sheetColour(Colours::secondary()));
        m_rows->addWidget(empty);
        return;
    }
    for (const SlotGenerationPreview& preview : m_previews) {
        // Made without a parent; adding it to m_rows below gives it to the widget that holds the
        // layout.
        auto* row = new QWidget;
        auto* rowColumn = new QVBoxLayout(row);
        rowColumn->setContentsMargins(0, 2, 0, 2);
        rowColumn->setSpacing(4);
        auto* first = new QHBoxLayout;
        auto* title = sheetLabel(slotTitle(preview.slot), row);
        QFont medium = title->font();
        medium.setWeight(QFont::Medium);
        title->setFont(medium);
        const int count = int(preview.datesToCreate.size());
        // The slot's id is part of the test id, which tells the rows' counters apart.
        auto* toCreate = TestId::set(sheetLabel(QStringLiteral("%1 à créer").arg(count), row),
            { QStringLiteral("schedule.generate.slot-count"), preview.slot.id });
        if (count == 0) {
            toCreate->setStyleSheet(sheetColour(Colours::secondary()));
        }
        first->addWidget(title);
        first->addStretch(1);
        first->addWidget(toCreate);
        rowColumn->addLayout(first);
        auto* second = new QHBoxLayout;
        second->setSpacing(12);
        if (preview.alreadyExisting >= 1) {
            auto* existing = sheetLabel(existingText(preview.alreadyExisting), row);
            // setStyleSheet() replaces the whole sheet, so colour and size have to go in as one
            // string.
            existing->setStyleSheet(sheetColour(Colours::secondary()) + QStringLiteral(" font-size: 11px;"));
            second->addWidget(symbolText(QStringLiteral("checkmark.circle"), existing, Colours::secondary(), row));
        }
        if (preview.exceptionCount >= 1) {
            auto* skipped = sheetLabel(exceptionText(preview.exceptionCount), row);
            skipped->setStyleSheet(
                sheetColour(Colours::named(Colours::Named::Orange)) + QStringLiteral(" font-size: 11px;"));
            second->addWidget(
                symbolText(QStringLiteral("xmark.circle"), skipped, Colours::named(Colours::Named::Orange), row));
        }
        second->addStretch(1);
        rowColumn->addLayout(second);
        m_rows->addWidget(row);
    }
}

void GenerateSessionsSheet::refresh()
{
    // Loading wins over the other states. m_refreshing is left out on purpose of this choice: the
    // preview page stays up while its figures are computed again.
    m_pages->setCurrentIndex(m_loading ? 0 : (m_generated ? 2 : 1));
    const int total = totalToCreate();
    m_total->setText(totalText(total));
    // An empty style sheet gives the label its normal colour back when the total is no longer 0.
    m_total->setStyleSheet(total == 0 ? sheetColour(Colours::secondary()) : QString());
    m_errorLabel->setText(m_error.value_or(QString()));
    m_errorLabel->setVisible(m_error.has_value());
    if (m_generated) {
        m_result->setText(resultText(*m_generated));
    }
    m_cancel->setText(m_generated ? QStringLiteral("Fermer") : QStringLiteral("Annuler"));
    // The button is hidden while loading and on the result page, but merely disabled during a
    // generation or a recomputation, so the bar does not change under the user.
    m_confirm->setVisible(!m_generated && !m_loading);
    m_confirm->setEnabled(canGenerate());
}

void GenerateSessionsSheet::loadPreview()
{
    m_loading = true;
    refresh();
    // The returned task is dropped: a QCoro task starts at once and runs to its end without being
    // awaited.
    preview(this, m_context.schedule, m_slots, m_period, m_course.id);
}

// Serves both the first load and the recomputation after a failed run(). The parameters are copies
// held by the coroutine, so nothing is read from the sheet until it is known to exist.
QCoro::Task<> GenerateSessionsSheet::preview(QPointer<GenerateSessionsSheet> sheet,
    ScheduleViewModel* store,
    QList<ScheduleSlot> slots,
    AcademicPeriod period,
    QString courseId)
{
    std::optional<QList<SlotGenerationPreview>> previews;
    std::optional<QString> failure;
    try {
        previews = co_await store->previewGeneration(slots, period, courseId);
    } catch (const std::exception& error) {
        failure = AppError::messageOf(error);
    }
    // The dialog may have been closed and deleted during the wait; nothing of it may be touched
    // before this test.
    if (!sheet) {
        co_return;
    }
    if (previews) {
        sheet->m_previews = *previews;
    } else {
        // Nothing to offer: an earlier preview may name dates that were made since.
        sheet->m_previews.clear();
        // Keeps an error already shown: if the generation failed with A and this preview then
        // fails with B, A remains, as it explains why the preview was run again.
        if (!sheet->m_error) {
            sheet->m_error = failure;
        }
    }
    // Both flags are cleared because either may have led here; one left set would keep
    // canGenerate() false.
    sheet->m_loading = false;
    sheet->m_refreshing = false;
    sheet->rebuildRows();
    sheet->refresh();
}

void GenerateSessionsSheet::generate()
{
    if (!canGenerate()) {
        return;
    }
    // The right is asked at the click, as it may have changed since the sheet opened. A missing
    // access object counts as a refusal, and the sheet stays open with the message.
    if (!m_context.access
        || !m_context.access->canEditActivity(QStringLiteral("attendance_sessions"), m_course.id, false)) {
        m_error = QStringLiteral("Vous ne pouvez plus créer de séances pour ce cours — rien n'a été généré.");
        refresh();
        return;
    }
    // Set before the coroutine starts, so a second click finds canGenerate() false and cannot
    // create the sessions twice.
    m_generating = true;
    m_error.reset();
    refresh();
    run(this, m_context.schedule, m_writer, m_previews, m_onGenerated);
}

// The shared pointer keeps the writer alive for as long as generateSessions() uses the reference,
// even if the sheet, which holds the other copy, is deleted.
QCoro::Task<> GenerateSessionsSheet::run(QPointer<GenerateSessionsSheet> sheet,
    ScheduleViewModel* store,
    std::shared_ptr<SessionWriter> writer,
    QList<SlotGenerationPreview> previews,
    std::function<void()> onGenerated)
{
    std::optional<int> created;
    std::optional<QString> failure;
    try {
        created = co_await store->generateSessions(previews, *writer);
    } catch (const std::exception& error) {
        failure = AppError::messageOf(error);
    }
    // Called before the test on the sheet, so the caller learns of the new sessions even if the
    // dialog was closed. The callback may be empty, as it is from open().
    if (created && onGenerated) {
        onGenerated();
    }
    if (!sheet) {
        co_return;
    }
    // Tests for a result, not for a positive number: 0 created is a success and shows "0 séance
    // créée".
    if (created) {
        sheet->m_generated = created;
        sheet->m_generating = false;
        sheet->refresh();
        co_return;
    }
    // Stored before preview() starts, which replaces the message only when there is none.
    sheet->m_error = failure;
    sheet->m_generating = false;
    // Some dates may have been made before the failure: the preview is computed again
    // (the list stays as it was meanwhile) and "Générer" waits for it.
    sheet->m_refreshing = true;
    sheet->refresh();
    // Its slots, period and course are copied from the sheet while it is known to exist. preview()
    // clears m_refreshing at its end, which ends the wait.
    preview(sheet, store, sheet->m_slots, sheet->m_period, sheet->m_course.id);
}

// Returns at once, without waiting for the user. The context's attendance store must not be null,
// as it is dereferenced here, and the returned pointer is valid only until the sheet closes.
GenerateSessionsSheet* GenerateSessionsSheet::open(const TimetableContext& context,
    Course course,
    AcademicPeriod period,
    QList<ScheduleSlot> periodSlots,
    QWidget* parent)
{
    auto* sheet = new GenerateSessionsSheet(context,
        std::make_shared<AttendanceSessionWriter>(*context.attendance),
        std::move(course),
        std::move(period),
        std::move(periodSlots),
        {},
        parent);
    // Deletion on close is what turns the coroutines' QPointer null and makes them stop before
    // touching the sheet.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // Qualified because this class's own open() hides the one inherited from QDialog.
    sheet->QDialog::open();
    return sheet;
}
