/*
 * Shows a parsed list for review, with its source image on the left, the settings and lines on the
 * right and the totals and buttons below. start derives year, branch and group from the list, then
 * launches a matching; each later change of a setting or corrected row launches another, and its
 * lines replace those held here. Matching and import run as coroutines on copies of the page's
 * state, and a generation number drops the matchings that have been overtaken. refreshFooter turns
 * this shared state into texts and enabled controls, so it follows every change that affects them.
 */
#include "views/classlists/ListImportReviewPage.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "models/classlists/ListImportReview.h"
#include "platform/AppError.h"
#include "views/classlists/ListImportReviewList.h"
#include "views/classlists/ListImportWidgets.h"
#include "views/style/Colours.h"
#include "views/widgets/TestId.h"

using namespace ListImportWidgets;

namespace {

// Both widths are in logical pixels. The image is 20 narrower than its panel, which also has to
// hold the vertical scroll bar, always on, and the divider.
constexpr int kPreviewPanelWidth = 360;
constexpr int kPreviewImageWidth = 340;

} // namespace

// Builds the widgets without content; start fills them. The services are kept as a member and
// copied into each coroutine, so a running call does not depend on the page for them.
ListImportReviewPage::ListImportReviewPage(ListImportServices services, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
{
    TestId::set(this, QStringLiteral("students.import.review"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    m_previewPanel = new QWidget(this);
    m_previewPanel->setFixedWidth(kPreviewPanelWidth);
    auto* previewRow = new QHBoxLayout(m_previewPanel);
    previewRow->setContentsMargins(0, 0, 0, 0);
    previewRow->setSpacing(0);
    m_preview = new QScrollArea(m_previewPanel);
    TestId::set(m_preview, QStringLiteral("students.import.preview"));
    m_preview->setAccessibleName(QStringLiteral("Aperçu du document"));
    m_preview->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_preview->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_preview->setBackgroundRole(QPalette::Base);
    // Made without a parent because setWidget below hands it to the scroll area. The area does not
    // resize its widget here, so refreshPreview has to size the label itself.
    m_previewImage = new QLabel;
    m_previewImage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_preview->setWidget(m_previewImage);
    previewRow->addWidget(m_preview, 1);
    previewRow->addWidget(divider(QFrame::VLine, m_previewPanel));
    body->addWidget(m_previewPanel);

    m_reviewColumn = new QWidget(this);
    auto* column = new QVBoxLayout(m_reviewColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildSettings(m_reviewColumn));
    column->addWidget(divider(QFrame::HLine, m_reviewColumn));
    m_list = new ListImportReviewList(m_reviewColumn);
    connect(m_list, &ListImportReviewList::lineEdited, this, &ListImportReviewPage::onLineEdited);
    connect(m_list, &ListImportReviewList::rowCorrected, this, &ListImportReviewPage::onRowCorrected);
    column->addWidget(m_list, 1);
    // Settings and lines share this column so that refreshFooter can disable them together during
    // an import; the footer stays outside it.
    body->addWidget(m_reviewColumn, 1);
    outer->addLayout(body, 1);

    outer->addWidget(divider(QFrame::HLine, this));
    outer->addWidget(buildFooter());
}

QWidget* ListImportReviewPage::firstControl() const
{
    return m_yearPicker;
}

QWidget* ListImportReviewPage::buildSettings(QWidget* parent)
{
    auto* block = new QWidget(parent);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);
    m_headline = plainLabel(QString(), block);
    TestId::set(m_headline, QStringLiteral("students.import.headline"));
    QFont headline = m_headline->font();
    headline.setWeight(QFont::DemiBold);
    m_headline->setFont(headline);
    column->addWidget(m_headline);

    auto* pickers = new QHBoxLayout;
    pickers->setSpacing(8);
    // Adds a caption and its combo box to the row. The caption is also the accessible name, and as
    // the combo's buddy it is tied to it for the keyboard.
    const auto picker = [block, pickers](const QString& caption, const QString& testId) {
        auto* label = plainLabel(caption, block);
        auto* combo = new QComboBox(block);
        TestId::set(combo, testId);
        combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        combo->setAccessibleName(caption);
        label->setBuddy(combo);
        pickers->addWidget(label);
        pickers->addWidget(combo);
        pickers->addSpacing(10);
        return combo;
    };
    m_yearPicker = picker(QStringLiteral("Année"), QStringLiteral("students.import.year"));
    m_branchPicker = picker(QStringLiteral("Option"), QStringLiteral("students.import.branch"));
    m_groupPicker = picker(QStringLiteral("Promotion"), QStringLiteral("students.import.group"));
    pickers->addStretch(1);
    // activated comes only from a choice by the user, not from clear, addItem or setCurrentIndex.
    // The fill methods can therefore rebuild the pickers, even from within these handlers, without
    // starting another matching.
    connect(m_yearPicker, &QComboBox::activated, this, &ListImportReviewPage::onYearPicked);
    connect(m_branchPicker, &QComboBox::activated, this, &ListImportReviewPage::onBranchPicked);
    connect(m_groupPicker, &QComboBox::activated, this, &ListImportReviewPage::onGroupPicked);
    column->addLayout(pickers);
    column->addWidget(warningLine(QStringLiteral("students.import.warning"), &m_warning, block));
    column->addWidget(warningLine(QStringLiteral("students.import.missing-rows"), &m_missingRows, block));
    m_leftOut = plainLabel(QString(), block);
    TestId::set(m_leftOut, QStringLiteral("students.import.left-out"));
    shrink(m_leftOut, 0.85);
    paint(m_leftOut, Colours::secondary(palette()));
    m_leftOut->setWordWrap(true);
    m_leftOut->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // However many lines were left out, the settings keep their height: the lines scroll.
    m_leftOutArea = new QScrollArea(block);
    m_leftOutArea->setFrameShape(QFrame::NoFrame);
    m_leftOutArea->setWidgetResizable(true);
    m_leftOutArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_leftOutArea->setWidget(m_leftOut);
    // Measured on the label's own font, hence after shrink. With a line spacing of 15 pixels the
    // limit is 6 * 15 + 4 = 94.
    m_leftOutArea->setMaximumHeight(6 * m_leftOut->fontMetrics().lineSpacing() + 4);
    m_leftOutArea->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    m_leftOutArea->hide();
    column->addWidget(m_leftOutArea);
    return block;
}

// Summary, undecided and missing texts are stacked on the left and take the spare width. m_back
// and m_run are members because refreshFooter switches them; the cancel button is not, and stays
// enabled during an import.
QWidget* ListImportReviewPage::buildFooter()
{
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_summary = plainLabel(QString(), bar);
    TestId::set(m_summary, QStringLiteral("students.import.summary"));
    m_summary->setWordWrap(true);
    texts->addWidget(m_summary);
    m_undecided = plainLabel(QString(), bar);
    TestId::set(m_undecided, QStringLiteral("students.import.undecided"));
    shrink(m_undecided, 0.85);
    paint(m_undecided, Colours::named(Colours::Named::Orange, palette()));
    m_undecided->setWordWrap(true);
    texts->addWidget(m_undecided);
    m_missingLabel = plainLabel(QString(), bar);
    TestId::set(m_missingLabel, QStringLiteral("students.import.missing"));
    shrink(m_missingLabel, 0.85);
    paint(m_missingLabel, Colours::secondary(palette()));
    m_missingLabel->setWordWrap(true);
    texts->addWidget(m_missingLabel);
    row->addLayout(texts, 1);

    m_back = button(QStringLiteral("Autre liste…"), QStringLiteral("students.import.back"), bar);
    connect(m_back, &QPushButton::clicked, this, &ListImportReviewPage::backRequested);
    row->addWidget(m_back);
    auto* cancel = button(QStringLiteral("Annuler"), QStringLiteral("students.import.cancel-review"), bar);
    connect(cancel, &QPushButton::clicked, this, &ListImportReviewPage::cancelRequested);
    row->addWidget(cancel);
    m_run = button(QStringLiteral("Importer"), QStringLiteral("students.import.run"), bar);
    connect(m_run, &QPushButton::clicked, this, &ListImportReviewPage::startImport);
    row->addWidget(m_run);
    return bar;
}

// Replaces whatever was under review. The state is set first, then the pickers and texts that read
// it, and the matching comes last because it copies the settings.
void ListImportReviewPage::start(SecretariatList parsed, QImage sourceImage)
{
    m_active = true;
    m_sourceImage = std::move(sourceImage);
    m_parsed = std::move(parsed);
    m_yearId = ListImportReview::yearFor(m_parsed.yearLabel, m_services.years());
    m_branch = m_services.branchForHeading(m_parsed.headingName);
    // Has to follow the year and the branch: the suggestion is chosen among offeredGroups, which
    // reads both.
    m_classGroup = suggestedGroup();
    // Emptied before the matching, since rematch merges its result with the lines held here and
    // those of the previous list must not take part.
    m_lines.clear();
    m_missing = 0;
    m_headline->setText(ListImportReview::headline(m_parsed.heading));
    const QString leftOut = ListImportReview::leftOutText(m_parsed.leftOut);
    m_leftOut->setText(leftOut);
    m_leftOutArea->setVisible(!leftOut.isEmpty());
    showWarning(m_missingRows, ListImportReview::missingRowsText(m_parsed.missingNumbers));
    fillYears();
    fillBranches();
    fillGroups();
    refreshSettings();
    m_list->setLines(m_lines);
    refreshPreview();
    startRematch();
}

// A matching still under way is not stopped: the new generation makes its result be ignored.
// Because such a run returns before it resets m_matching, that is done here.
void ListImportReviewPage::clear()
{
    m_active = false;
    ++m_matchGeneration;
    m_matching = false;
    m_sourceImage = QImage();
    m_lines.clear();
    m_list->setLines(m_lines);
    refreshPreview();
}

void ListImportReviewPage::refreshPreview()
{
    const bool shown = !m_sourceImage.isNull();
    // Without an image the whole panel goes, and the review column takes its width.
    m_previewPanel->setVisible(shown);
    if (!shown) {
        m_previewImage->clear();
        return;
    }
    const qreal ratio = devicePixelRatioF();
    // The image is only ever scaled down. On a screen with ratio 2 the limit is 340 * 2 = 680
    // device pixels: a source 1700 wide becomes 680 and is shown 340 wide, while one of 500 keeps
    // its pixels and is shown 250 wide.
    QImage scaled = m_sourceImage.width() > kPreviewImageWidth * ratio
        ? m_sourceImage.scaledToWidth(qRound(kPreviewImageWidth * ratio), Qt::SmoothTransformation)
        : m_sourceImage;
    QPixmap pixmap = QPixmap::fromImage(scaled);
    pixmap.setDevicePixelRatio(ratio);
    m_previewImage->setPixmap(pixmap);
    // The label takes the logical size, not the pixel count; otherwise the scroll area would
    // scroll over empty space at ratios above 1.
    m_previewImage->resize(pixmap.deviceIndependentSize().toSize());
}

// The groups depend on both year and branch, so callers must have updated these first. Without a
// year there are none.
QList<ClassGroup> ListImportReviewPage::offeredGroups() const
{
    if (!m_yearId) {
        return {};
    }
    return ClassGroupRules::groups(m_services.groupCounts(m_yearId, m_branch), false);
}

std::optional<ClassGroup> ListImportReviewPage::suggestedGroup() const
{
    return ListImportReview::suggestedGroup(m_parsed.levelDigit, m_parsed.groupLetter, offeredGroups());
}

// The first entry carries no data, which onYearPicked reads as no year. It becomes current when
// added to the emptied combo, and stays so unless a year equals m_yearId.
void ListImportReviewPage::fillYears()
{
    m_yearPicker->clear();
    m_yearPicker->addItem(QStringLiteral("Choisir…"));
    for (const AcademicYear& year : m_services.years()) {
        m_yearPicker->addItem(year.label, year.id);
        if (m_yearId == year.id) {
            m_yearPicker->setCurrentIndex(m_yearPicker->count() - 1);
        }
    }
}

void ListImportReviewPage::fillBranches()
{
    m_branchPicker->clear();
    m_branchPicker->addItem(QStringLiteral("Non définie"));
    // The options are requested with the current branch, so a new choice may change them;
    // onBranchPicked therefore fills this picker again.
    for (const Branch& b : m_services.offeredOptions(m_branch)) {
        m_branchPicker->addItem(m_services.optionLabel(b.number), b.number);
        if (m_branch == b) {
            m_branchPicker->setCurrentIndex(m_branchPicker->count() - 1);
        }
    }
}

// Call it once m_classGroup is settled: it only selects the matching entry and never changes the
// group. If the group is not among those offered, "Choisir…" stays current.
void ListImportReviewPage::fillGroups()
{
    m_groupPicker->clear();
    m_groupPicker->addItem(QStringLiteral("Choisir…"));
    for (const ClassGroup& group : offeredGroups()) {
        m_groupPicker->addItem(group.shortName(), group.rawValue());
        if (m_classGroup && m_classGroup->rawValue() == group.rawValue()) {
            m_groupPicker->setCurrentIndex(m_groupPicker->count() - 1);
        }
    }
}

void ListImportReviewPage::refreshSettings()
{
    showWarning(m_warning,
        ListImportReview::warning(
            m_yearId.has_value(), m_parsed.yearLabel, m_services.years(), m_classGroup.has_value()));
    refreshFooter();
}

// Must run after any change to m_lines, m_missing, m_matching or m_importing, as nothing here
// updates by itself. Labels with no text are hidden so that they leave no gap.
void ListImportReviewPage::refreshFooter()
{
    m_summary->setText(ListImportReview::summary(m_lines));
    const QString undecided = ListImportReview::undecidedText(ListImportReview::undecided(m_lines));
    m_undecided->setText(undecided);
    m_undecided->setVisible(!undecided.isEmpty());
    const QString missing = ListImportReview::missingText(m_missing);
    m_missingLabel->setText(missing);
    m_missingLabel->setVisible(!missing.isEmpty());
    m_run->setEnabled(canImport());
    m_back->setEnabled(!m_importing);
    // The import works on a copy of the lines, so an edit made while it runs would not reach it.
    m_reviewColumn->setEnabled(!m_importing);
}

// While a matching runs, the lines still belong to the earlier settings or code, so they cannot be
// imported yet.
bool ListImportReviewPage::canImport() const
{
    return !m_matching
        && ListImportReview::canImport(m_lines, m_yearId.has_value(), m_classGroup.has_value(), m_importing);
}

void ListImportReviewPage::onYearPicked(int index)
{
    const QVariant id = m_yearPicker->itemData(index);
    const std::optional<QString> yearId = id.isValid() ? std::optional<QString>(id.toString()) : std::nullopt;
    // activated also fires when the current entry is picked again; that must not start a matching
    // for nothing.
    if (yearId == m_yearId) {
        return;
    }
    m_yearId = yearId;
    // m_yearId is already the new one here, so both the suggestion and the offered groups are
    // those of the new year.
    m_classGroup = ListImportReview::groupAfterYearChange(m_classGroup, suggestedGroup(), offeredGroups());
    fillGroups();
    refreshSettings();
    startRematch();
}

void ListImportReviewPage::onBranchPicked(int index)
{
    const QVariant number = m_branchPicker->itemData(index);
    const std::optional<Branch> branch
        = number.isValid() ? std::optional<Branch>(Branch { number.toInt() }) : std::nullopt;
    if (branch == m_branch) {
        return;
    }
    // Set before the calls below, which all read it: the groups offered, the suggestion and the
    // options of the branch picker.
    m_branch = branch;
    m_classGroup = ListImportReview::groupAfterBranchChange(m_classGroup, suggestedGroup(), offeredGroups());
    fillBranches();
    fillGroups();
    refreshSettings();
    startRematch();
}

void ListImportReviewPage::onGroupPicked(int index)
{
    const QString raw = m_groupPicker->itemData(index).toString();
    std::optional<ClassGroup> group;
    // The raw value is looked up among the groups offered now. When none has it, group stays empty
    // and the choice is cleared.
    for (const ClassGroup& g : offeredGroups()) {
        if (g.rawValue() == raw) {
            group = g;
        }
    }
    if (group == m_classGroup) {
        return;
    }
    m_classGroup = group;
    refreshSettings();
    startRematch();
}

// The row already shows the change, so only the held copy and the footer follow. Calling setLines
// here would delete the very row that is sending the signal.
void ListImportReviewPage::onLineEdited(const ListImportLine& line)
{
    for (ListImportLine& held : m_lines) {
        if (held.id == line.id) {
            held = line;
        }
    }
    refreshFooter();
}

void ListImportReviewPage::onRowCorrected(
    int lineId, const QString& code, const QString& lastName, const QString& firstName)
{
    // The id of a line is also the index of its row in m_parsed.rows, so it is checked before it
    // is used as one.
    if (lineId < 0 || lineId >= m_parsed.rows.size()) {
        return;
    }
    m_parsed = SecretariatList::withRowCorrected(std::move(m_parsed), lineId, code, lastName, firstName);
    // The values are read back from the stored row rather than taken from the arguments, so the
    // held lines agree with what the next matching receives.
    const SecretariatList::Row& row = m_parsed.rows.at(lineId);
    for (ListImportLine& held : m_lines) {
        if (held.id == lineId) {
            held.code = row.code;
            held.lastName = row.lastName;
            held.firstName = row.firstName;
        }
    }
    // The corrected row is matched again: its code may now name a stored student. The
    // matching starts on the next turn, after the row that asked has finished with it.
    m_matching = true;
    // Disables the import at once; otherwise the button could still be pressed before the queued
    // matching starts.
    refreshFooter();
    // A direct call would not be enough of a delay: the coroutine runs at once up to its first
    // suspension, and its setLines deletes the rows.
    QMetaObject::invokeMethod(this, &ListImportReviewPage::startRematch, Qt::QueuedConnection);
}

// Each call takes a new generation and leaves earlier runs to finish unheeded. If the year is
// changed during run 5, run 6 starts, and whichever ends first, only the lines of 6 are shown.
void ListImportReviewPage::startRematch()
{
    m_matching = true;
    refreshFooter();
    // The returned task is not kept; the coroutine goes on without it. With no year chosen, an
    // empty id is passed.
    rematch(this, m_services, ++m_matchGeneration, m_parsed.rows, m_yearId.value_or(QString()), m_classGroup, m_branch);
}

// Everything is taken by value because the caller has long returned when the coroutine resumes.
// The page is reached only through self, which turns null if the page is destroyed meanwhile.
QCoro::Task<> ListImportReviewPage::rematch(QPointer<ListImportReviewPage> self,
    ListImportServices services,
    quint64 generation,
    QList<SecretariatList::Row> rows,
    QString yearId,
    std::optional<ClassGroup> classGroup,
    std::optional<Branch> branch)
{
    ListImportMatch match;
    try {
        match = co_await services.match(std::move(rows), yearId, classGroup, branch);
    } catch (const std::exception&) {
        // The matching gives no lines when it cannot read; a failure says the same.
    }
    // Only the matching of the settings last chosen is shown.
    if (!self || generation != self->m_matchGeneration || !self->m_active) {
        // m_matching is left alone here: it now belongs to the newer matching, or clear has
        // already reset it.
        co_return;
    }
    self->m_lines = ListImportReview::merged(self->m_lines, std::move(match.lines));
    self->m_missing = match.missing;
    // Has to precede refreshFooter, whose canImport would otherwise keep the import disabled. A
    // failed matching comes through here too, so the page does not stay blocked.
    self->m_matching = false;
    self->m_list->setLines(self->m_lines);
    self->refreshFooter();
}

void ListImportReviewPage::startImport()
{
    // Checked again although the button follows canImport; the year test also guards the
    // dereference below.
    if (!m_yearId || !canImport()) {
        return;
    }
    // Set before the coroutine starts, so that canImport refuses a second import while the first
    // one runs.
    m_importing = true;
    refreshFooter();
    runImport(this, m_services, m_lines, *m_yearId, m_classGroup, m_branch);
}

// Exactly one of result and failure is set when the call returns or throws a standard exception.
// As in rematch, the arguments are copies, so the import does not depend on the page staying
// alive.
QCoro::Task<> ListImportReviewPage::runImport(QPointer<ListImportReviewPage> self,
    ListImportServices services,
    QList<ListImportLine> lines,
    QString yearId,
    std::optional<ClassGroup> classGroup,
    std::optional<Branch> branch)
{
    std::optional<ListImportResult> result;
    std::optional<QString> failure;
    try {
        result = co_await services.apply(std::move(lines), yearId, classGroup, branch);
    } catch (const std::exception& error) {
        failure = QStringLiteral("Import non effectué : ") + AppError::messageOf(error);
    }
    // The page may have been destroyed during the wait, and there is then nothing left to signal
    // from.
    if (!self) {
        co_return;
    }
    self->m_importing = false;
    if (result) {
        // Nothing touches self after this signal, as a receiver may close the page. The controls
        // stay disabled after a success until the footer is next refreshed, as start does.
        Q_EMIT self->imported(*result);
        co_return;
    }
    // Refreshed before the signal, so the controls are already usable for another try when the
    // failure is reported.
    self->refreshFooter();
    Q_EMIT self->importFailed(failure.value_or(QString()));
}
