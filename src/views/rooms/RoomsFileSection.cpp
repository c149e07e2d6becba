/*
 * Lets the user choose a rooms file, previews what importing it would do, then applies it through
 * a RoomImporter. pickRoomFile obtains a path and hands it to previewFile, whose coroutine fills
 * m_file and m_steps. applyRoomImport then sends m_file to the importer and ends with either
 * m_summary or m_error. refresh derives what the widgets show from these four members and from the
 * importer's lock, so a change to one of them has to be followed by a call to refresh.
 */
#include "views/rooms/RoomsFileSection.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/AppError.h"
#include "services/access/EditAccess.h"
#include "services/rooms/RoomImportService.h"
#include "views/rooms/RoomFormParts.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/EditAccessFollowing.h"
#include "views/widgets/TestId.h"

namespace {

// Puts `text` in a row led by the symbol `symbol` in `colour`; the row, the label's new
// parent, is what the caller lays out and shows.
QWidget* withSymbol(QLabel* text, const QString& symbol, const QColor& colour, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    auto* mark = new QLabel(row);
    // The symbol is as tall as one line of the text and, being aligned to the top, stays beside
    // the first line when the text wraps.
    const int size = text->fontMetrics().height();
    mark->setPixmap(Icons::drawn(symbol, colour).pixmap(size, size));
    line->addWidget(mark, 0, Qt::AlignTop);
    text->setParent(row);
    line->addWidget(text, 1);
    return row;
}

void showWithRow(QLabel* text, bool shown)
{
    // The row holds the symbol too, so hiding the label alone would leave its icon on screen. This
    // relies on withSymbol having made the row the label's direct parent.
    text->setVisible(shown);
    text->parentWidget()->setVisible(shown);
}

} // namespace

RoomsFileSection::RoomsFileSection(RoomImporter& importer, ChooseFile chooseFile, QWidget* parent)
    : QWidget(parent)
    , m_importer(importer)
    , m_chooseFile(std::move(chooseFile))
{
    TestId::set(this, QStringLiteral("prefs.transfer.rooms"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* top = new QHBoxLayout;
    auto* description = new QLabel(QStringLiteral("Bâtiments, locaux et équipements depuis un fichier locaux.json. Le "
                                                  "fichier fournit des valeurs par défaut : ce que vous avez modifié "
                                                  "dans l'app n'est jamais écrasé."),
        this);
    description->setWordWrap(true);
    QPalette grey = description->palette();
    grey.setColor(QPalette::WindowText, Colours::secondary(grey));
    description->setPalette(grey);
    top->addWidget(description, 1);
    m_locked = TestId::set(new QLabel(QStringLiteral("Import réservé à l'administration"), this),
        QStringLiteral("prefs.transfer.rooms-locked"));
    m_locked->setPalette(grey);
    top->addWidget(withSymbol(m_locked, QStringLiteral("lock.fill"), Colours::secondary(grey), this), 0, Qt::AlignTop);
    m_choose = TestId::set(
        new QPushButton(QStringLiteral("Importer des locaux…"), this), QStringLiteral("prefs.transfer.rooms-choose"));
    m_choose->setToolTip(QStringLiteral("Choisir un fichier locaux.json"));
    connect(m_choose, &QPushButton::clicked, this, &RoomsFileSection::pickRoomFile);
    top->addWidget(m_choose, 0, Qt::AlignTop);
    column->addLayout(top);

    // The preview and its two buttons share one container, so refresh can show or hide them
    // together depending on whether a file is held.
    m_plan = new QWidget(this);
    auto* planColumn = new QVBoxLayout(m_plan);
    planColumn->setContentsMargins(0, 0, 0, 0);
    m_preview = TestId::set(new QLabel(m_plan), QStringLiteral("prefs.transfer.rooms-preview"));
    m_preview->setWordWrap(true);
    planColumn->addWidget(m_preview);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancelButton = TestId::set(
        new QPushButton(QStringLiteral("Annuler"), m_plan), QStringLiteral("prefs.transfer.rooms-cancel"));
    connect(cancelButton, &QPushButton::clicked, this, &RoomsFileSection::cancel);
    buttons->addWidget(cancelButton);
    m_run
        = TestId::set(new QPushButton(QStringLiteral("Importer"), m_plan), QStringLiteral("prefs.transfer.rooms-run"));
    connect(m_run, &QPushButton::clicked, this, &RoomsFileSection::applyRoomImport);
    buttons->addWidget(m_run);
    planColumn->addLayout(buttons);
    column->addWidget(m_plan);

    m_summaryLine = TestId::set(new QLabel(this), QStringLiteral("prefs.transfer.rooms-summary"));
    QPalette green = m_summaryLine->palette();
    green.setColor(QPalette::WindowText, Colours::named(Colours::Named::Green, green));
    m_summaryLine->setPalette(green);
    m_summaryLine->setWordWrap(true);
    column->addWidget(withSymbol(
        m_summaryLine, QStringLiteral("checkmark.circle"), Colours::named(Colours::Named::Green, green), this));
    m_errorLine = RoomFormParts::errorLine(QStringLiteral("prefs.transfer.rooms-error"), this);
    column->addWidget(m_errorLine);
    EditAccessFollowing::refreshOnPublication(m_importer.access(), this, &RoomsFileSection::refresh);
    // Run once the widgets exist: it hides the plan, the summary and the error, none of which has
    // anything to show yet.
    refresh();
}

void RoomsFileSection::refresh()
{
    const bool locked = m_importer.isLocked();
    showWithRow(m_locked, locked);
    m_choose->setVisible(!locked);
    m_plan->setVisible(m_file.has_value());
    if (m_file) {
        m_preview->setText(RoomImportPlan::previewText(*m_file, m_steps));
        // A file that would create nothing and fill nothing, 0 + 0, still shows its preview
        // sentence but leaves the import button disabled; one filled entry, 0 + 1, is enough to
        // enable it.
        const RoomImportPlan::StepCounts counts = RoomImportPlan::count(m_steps);
        m_run->setVisible(!locked);
        m_run->setEnabled(counts.created + counts.filled > 0);
    }
    showWithRow(m_summaryLine, m_summary.has_value());
    if (m_summary) {
        m_summaryLine->setText(RoomImportPlan::summaryText(*m_summary));
    }
    // No error is passed on as an empty string.
    RoomFormParts::showError(m_errorLine, m_error.value_or(QString()));
}

void RoomsFileSection::pickRoomFile()
{
    if (!m_chooseFile) {
        return;
    }
    FileDialogs::Options options;
    options.acceptLabel = QStringLiteral("Importer des locaux");
    options.title = QStringLiteral("Choisissez un fichier locaux.json");
    options.filters = { FileDialogs::Filters::json() };
    const std::optional<QString> path = m_chooseFile(this, options);
    // A cancelled panel and an empty path both leave the current plan and messages as they were.
    if (!path || path->isEmpty()) {
        return;
    }
    previewFile(*path);
}

void RoomsFileSection::previewFile(const QString& path)
{
    // The outcome of an earlier run is cleared and the widgets refreshed before reading starts, so
    // an old success or error is not taken for the answer to this file.
    m_summary.reset();
    m_error.reset();
    refresh();
    // The returned task is dropped and the coroutine carries on by itself; its end is announced by
    // settled.
    runPreview(this, &m_importer, path);
}

QCoro::Task<> RoomsFileSection::runPreview(QPointer<RoomsFileSection> section, RoomImporter* importer, QString path)
{
    std::optional<RoomImportService::Preview> preview;
    QString failure;
    try {
        preview = co_await importer->preview(path);
    } catch (const std::exception& error) {
        failure = AppError::messageOf(error);
    }
    // The section may have been destroyed while the file was being read. The function is static
    // and holds a QPointer so that this can be tested before any member is touched.
    if (!section) {
        co_return;
    }
    if (preview) {
        section->m_file = preview->buildings;
        section->m_steps = preview->steps;
    } else {
        section->m_error = QStringLiteral("Ce fichier n'a pas pu être lu : ") + failure;
    }
    section->refresh();
    // Emitted after refresh, so a listener finds both the members and the widgets up to date.
    Q_EMIT section->settled();
}

void RoomsFileSection::applyRoomImport()
{
    if (!m_file) {
        return;
    }
    // The buildings are passed by value: the coroutine keeps its own list, and a cancel that
    // empties m_file during the import does not pull it away.
    runApply(this, &m_importer, *m_file);
}

QCoro::Task<> RoomsFileSection::runApply(
    QPointer<RoomsFileSection> section, RoomImporter* importer, QList<RoomImportPlan::FileBuilding> buildings)
{
    std::optional<RoomImportService::Summary> summary;
    QString failure;
    try {
        summary = co_await importer->apply(buildings);
    } catch (const std::exception& error) {
        failure = AppError::messageOf(error);
    }
    if (!section) {
        co_return;
    }
    if (summary) {
        section->m_summary = summary;
        // Success drops the plan, which hides the preview and its buttons. A failure takes the
        // other branch and keeps m_file and m_steps, so the same import can be started again.
        section->m_file.reset();
        section->m_steps.clear();
    } else {
        section->m_error = failure;
    }
    section->refresh();
    Q_EMIT section->settled();
}

void RoomsFileSection::cancel()
{
    m_file.reset();
    m_steps.clear();
    refresh();
}
