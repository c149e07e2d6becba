#include "views/classlists/StudentListImportSheet.h"

#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "models/classlists/ListImportReview.h"
#include "platform/AppError.h"
#include "services/classlists/ClassListError.h"
#include "views/classlists/ListImportReviewList.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/FailureAlert.h"
#include "views/widgets/FileDialogs.h"
#include "views/widgets/LoadingState.h"
#include "views/widgets/TestId.h"

namespace {

constexpr int kPreviewPanelWidth = 360;
constexpr int kPreviewImageWidth = 340;

const QString kUnreadable = QStringLiteral("Ce fichier n'a pas pu être lu.");
const QString kNoStudent = QStringLiteral("Aucun étudiant reconnu dans ce document.");

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel* titleLabel(const QString& text, QWidget* parent)
{
    QLabel* label = plainLabel(text, parent);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 1.3);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

void paint(QLabel* label, const QColor& colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

void shrink(QLabel* label, double factor)
{
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * factor);
    label->setFont(font);
}

// An orange warning line with its triangle; the text label carries `testId`, and the
// line is hidden while its text is empty.
QWidget* warningLine(const QString& testId, QLabel** text, QWidget* parent)
{
    auto* line = new QWidget(parent);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    const QColor orange = Colours::named(Colours::Named::Orange, line->palette());
    auto* icon = new QLabel(line);
    const int size = QFontMetrics(icon->font()).height();
    icon->setPixmap(Icons::drawn(QStringLiteral("exclamationmark.triangle.fill"), orange).pixmap(size, size));
    row->addWidget(icon, 0, Qt::AlignTop);
    *text = plainLabel(QString(), line);
    TestId::set(*text, testId);
    (*text)->setWordWrap(true);
    paint(*text, orange);
    row->addWidget(*text, 1);
    line->hide();
    return line;
}

void showWarning(QLabel* text, const std::optional<QString>& message)
{
    text->setText(message.value_or(QString()));
    text->parentWidget()->setVisible(message.has_value());
}

QPushButton* button(const QString& text, const QString& testId, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    TestId::set(b, testId);
    b->setAutoDefault(false);
    return b;
}

QFrame* divider(QFrame::Shape shape, QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(shape);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// The first local file of a drop, if any; the type of the file is not checked.
std::optional<QString> droppedFile(const QMimeData* mime)
{
    if (!mime || !mime->hasUrls()) {
        return std::nullopt;
    }
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile()) {
            return url.toLocalFile();
        }
    }
    return std::nullopt;
}

bool isImageFile(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix.isEmpty()) {
        return false;
    }
    const QMimeType type
        = QMimeDatabase().mimeTypeForFile(QStringLiteral("x.") + suffix, QMimeDatabase::MatchExtension);
    return type.isValid() && type.name().startsWith(QStringLiteral("image/"));
}

// The picture of the file for the preview, decoded at the size it is shown (twice it,
// for sharp screens) with the orientation its metadata records.
QImage previewImage(const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && size.width() > 2 * kPreviewImageWidth) {
        reader.setScaledSize(size.scaled(2 * kPreviewImageWidth, size.height(), Qt::KeepAspectRatio));
    }
    return reader.read();
}

} // namespace

StudentListImportSheet::StudentListImportSheet(ListImportServices services, QWidget* parent)
    : QDialog(parent)
    , m_services(std::move(services))
{
    TestId::set(this, QStringLiteral("students.import"));
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Importer une liste du secrétariat"));
    m_failure = new FailureAlert(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    m_pages->addWidget(buildSource());
    m_pages->addWidget(buildReading());
    m_pages->addWidget(buildReview());
    m_pages->addWidget(buildDone());
    layout->addWidget(m_pages);
    setPhase(Phase::Source);
    resize(720, 480);
    m_paste->setFocus();
}

StudentListImportSheet::~StudentListImportSheet() = default;

StudentListImportSheet* StudentListImportSheet::open(ListImportServices services, QWidget* host)
{
    auto* sheet = new StudentListImportSheet(std::move(services), host ? host->window() : nullptr);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->QDialog::open();
    return sheet;
}

// --- source ---

QWidget* StudentListImportSheet::buildSource()
{
    m_sourcePage = new QWidget(this);
    TestId::set(m_sourcePage, QStringLiteral("students.import.source"));
    m_sourcePage->setAcceptDrops(true);
    m_sourcePage->installEventFilter(this);
    auto* column = new QVBoxLayout(m_sourcePage);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);

    column->addWidget(titleLabel(QStringLiteral("Importer une liste du secrétariat"), m_sourcePage));
    auto* explanation = plainLabel(
        QStringLiteral("Une liste par groupe : un scan ou une photo, un PDF, un fichier texte — ou collez son texte "
                       "ci-dessous. Quillbrook lit les codes et les noms, puis vous montre ce qu'il fera avant "
                       "d'enregistrer quoi que ce soit. La lecture se fait sur cet ordinateur."),
        m_sourcePage);
    explanation->setWordWrap(true);
    paint(explanation, Colours::secondary(palette()));
    column->addWidget(explanation);

    auto* chooseRow = new QHBoxLayout;
    chooseRow->setSpacing(8);
    auto* choose
        = button(QStringLiteral("Choisir un fichier…"), QStringLiteral("students.import.choose"), m_sourcePage);
    connect(choose, &QPushButton::clicked, this, &StudentListImportSheet::chooseFile);
    chooseRow->addWidget(choose);
    auto* orDrop = plainLabel(QStringLiteral("ou déposez-le ici"), m_sourcePage);
    paint(orDrop, Colours::secondary(palette()));
    chooseRow->addWidget(orDrop);
    chooseRow->addStretch(1);
    column->addLayout(chooseRow);

    m_paste = new QPlainTextEdit(m_sourcePage);
    TestId::set(m_paste, QStringLiteral("students.import.paste"));
    m_paste->setAccessibleName(QStringLiteral("Texte de la liste"));
    m_paste->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_paste->setPlaceholderText(QStringLiteral("… ou collez la liste ici"));
    m_paste->setTabChangesFocus(true);
    m_paste->setMinimumHeight(160);
    m_paste->viewport()->installEventFilter(this);
    connect(m_paste, &QPlainTextEdit::textChanged, this, [this]() {
        m_readButton->setEnabled(!m_paste->toPlainText().trimmed().isEmpty());
    });
    column->addWidget(m_paste, 1);

    column->addWidget(warningLine(QStringLiteral("students.import.message"), &m_messageLabel, m_sourcePage));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = button(QStringLiteral("Annuler"), QStringLiteral("students.import.cancel"), m_sourcePage);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    m_readButton = button(QStringLiteral("Lire"), QStringLiteral("students.import.read"), m_sourcePage);
    m_readButton->setEnabled(false);
    connect(m_readButton, &QPushButton::clicked, this, [this]() {
        if (!m_paste->toPlainText().trimmed().isEmpty()) {
            process(pastedLines(m_paste->toPlainText()));
        }
    });
    buttons->addWidget(m_readButton);
    column->addLayout(buttons);
    setDropTargeted(false);
    return m_sourcePage;
}

QStringList StudentListImportSheet::pastedLines(const QString& text)
{
    static const QRegularExpression lineBreak(QStringLiteral("[\\n\\r\\x{2028}\\x{2029}\\x{0085}]"));
    return text.split(lineBreak);
}

bool StudentListImportSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_sourcePage && watched != m_paste->viewport()) {
        return QDialog::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (droppedFile(drag->mimeData())) {
            drag->acceptProposedAction();
            setDropTargeted(true);
            return true;
        }
        // Text dragged into the paste field is the field's own business.
        return false;
    }
    case QEvent::DragLeave:
        setDropTargeted(false);
        return false;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        setDropTargeted(false);
        const std::optional<QString> path = droppedFile(drop->mimeData());
        if (!path) {
            return false;
        }
        drop->acceptProposedAction();
        read(*path);
        return true;
    }
    default:
        return QDialog::eventFilter(watched, event);
    }
}

void StudentListImportSheet::setDropTargeted(bool targeted)
{
    m_dropTargeted = targeted;
    const QColor border = targeted ? palette().color(QPalette::Highlight) : palette().color(QPalette::Mid);
    m_paste->setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid %1; border-radius: 6px; padding: 2px; }")
                               .arg(border.name()));
}

void StudentListImportSheet::setMessage(const std::optional<QString>& message)
{
    m_message = message;
    showWarning(m_messageLabel, message);
}

void StudentListImportSheet::chooseFile()
{
    std::optional<QString> path;
    if (m_services.chooseFile) {
        path = m_services.chooseFile(this);
    } else {
        FileDialogs::Options options;
        options.title = QStringLiteral("Choisissez la liste du secrétariat (scan, photo, PDF ou texte)");
        options.acceptLabel = QStringLiteral("Lire");
        options.filters = { FileDialogs::Filters::classLists(), FileDialogs::Filters::allFiles() };
        path = FileDialogs::choose(this, FileDialogs::Kind::OpenFile, options);
    }
    if (path && !path->isEmpty()) {
        read(*path);
    }
}

void StudentListImportSheet::read(const QString& path)
{
    setMessage(std::nullopt);
    setPhase(Phase::Reading);
    readFile(this, m_services, path);
}

QCoro::Task<> StudentListImportSheet::readFile(
    QPointer<StudentListImportSheet> self, ListImportServices services, QString path)
{
    QStringList lines;
    std::optional<QString> failure;
    try {
        lines = co_await services.readLines(path);
    } catch (const ClassListError& error) {
        // Our reader says why in French; a plain damaged file is said once.
        failure = error.message() == kUnreadable ? kUnreadable : kUnreadable + QLatin1Char(' ') + error.message();
    } catch (const std::exception&) {
        failure = kUnreadable;
    }
    if (!self || self->m_phase != Phase::Reading) {
        co_return;
    }
    if (failure) {
        self->setMessage(failure);
        self->setPhase(Phase::Source);
        co_return;
    }
    self->m_sourceImage = isImageFile(path) ? previewImage(path) : QImage();
    self->process(lines);
}

void StudentListImportSheet::process(const QStringList& lines)
{
    SecretariatList parsed = SecretariatList::parse(lines);
    if (parsed.rows.isEmpty()) {
        setMessage(kNoStudent);
        m_sourceImage = QImage();
        setPhase(Phase::Source);
        return;
    }
    m_parsed = std::move(parsed);
    m_yearId = ListImportReview::yearFor(m_parsed.yearLabel, m_services.years());
    m_branch = m_services.branchForHeading(m_parsed.headingName);
    m_classGroup = suggestedGroup();
    m_lines.clear();
    m_missing = 0;
    m_headline->setText(ListImportReview::headline(m_parsed.heading));
    fillYears();
    fillBranches();
    fillGroups();
    refreshSettings();
    m_list->setLines(m_lines);
    refreshPreview();
    setPhase(Phase::Review);
    startRematch();
}

// --- reading ---

QWidget* StudentListImportSheet::buildReading()
{
    auto* page = new LoadingState(QStringLiteral("Lecture de la liste…"), this);
    TestId::set(page, QStringLiteral("students.import.reading"));
    return page;
}

// --- review ---

QWidget* StudentListImportSheet::buildReview()
{
    auto* page = new QWidget(this);
    TestId::set(page, QStringLiteral("students.import.review"));
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    m_previewPanel = new QWidget(page);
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
    m_previewImage = new QLabel;
    m_previewImage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_preview->setWidget(m_previewImage);
    previewRow->addWidget(m_preview, 1);
    previewRow->addWidget(divider(QFrame::VLine, m_previewPanel));
    body->addWidget(m_previewPanel);

    m_reviewColumn = new QWidget(page);
    auto* column = new QVBoxLayout(m_reviewColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildSettings());
    column->addWidget(divider(QFrame::HLine, m_reviewColumn));
    m_list = new ListImportReviewList(m_reviewColumn);
    connect(m_list, &ListImportReviewList::lineEdited, this, &StudentListImportSheet::onLineEdited);
    column->addWidget(m_list, 1);
    body->addWidget(m_reviewColumn, 1);
    outer->addLayout(body, 1);

    outer->addWidget(divider(QFrame::HLine, page));
    outer->addWidget(buildFooter());
    return page;
}

QWidget* StudentListImportSheet::buildSettings()
{
    auto* block = new QWidget(m_reviewColumn);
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
    connect(m_yearPicker, &QComboBox::activated, this, &StudentListImportSheet::onYearPicked);
    connect(m_branchPicker, &QComboBox::activated, this, &StudentListImportSheet::onBranchPicked);
    connect(m_groupPicker, &QComboBox::activated, this, &StudentListImportSheet::onGroupPicked);
    column->addLayout(pickers);
    column->addWidget(warningLine(QStringLiteral("students.import.warning"), &m_warning, block));
    return block;
}

QWidget* StudentListImportSheet::buildFooter()
{
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_summary = plainLabel(QString(), bar);
    TestId::set(m_summary, QStringLiteral("students.import.summary"));
    texts->addWidget(m_summary);
    m_undecided = plainLabel(QString(), bar);
    TestId::set(m_undecided, QStringLiteral("students.import.undecided"));
    shrink(m_undecided, 0.85);
    paint(m_undecided, Colours::named(Colours::Named::Orange, palette()));
    texts->addWidget(m_undecided);
    m_missingLabel = plainLabel(QString(), bar);
    TestId::set(m_missingLabel, QStringLiteral("students.import.missing"));
    shrink(m_missingLabel, 0.85);
    paint(m_missingLabel, Colours::secondary(palette()));
    m_missingLabel->setWordWrap(true);
    texts->addWidget(m_missingLabel);
    row->addLayout(texts, 1);

    m_back = button(QStringLiteral("Autre liste…"), QStringLiteral("students.import.back"), bar);
    connect(m_back, &QPushButton::clicked, this, &StudentListImportSheet::backToSource);
    row->addWidget(m_back);
    auto* cancel = button(QStringLiteral("Annuler"), QStringLiteral("students.import.cancel-review"), bar);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(cancel);
    m_run = button(QStringLiteral("Importer"), QStringLiteral("students.import.run"), bar);
    connect(m_run, &QPushButton::clicked, this, &StudentListImportSheet::startImport);
    row->addWidget(m_run);
    return bar;
}

void StudentListImportSheet::refreshPreview()
{
    const bool shown = !m_sourceImage.isNull();
    m_previewPanel->setVisible(shown);
    if (!shown) {
        m_previewImage->clear();
        return;
    }
    const qreal ratio = devicePixelRatioF();
    QImage scaled = m_sourceImage.width() > kPreviewImageWidth * ratio
        ? m_sourceImage.scaledToWidth(qRound(kPreviewImageWidth * ratio), Qt::SmoothTransformation)
        : m_sourceImage;
    QPixmap pixmap = QPixmap::fromImage(scaled);
    pixmap.setDevicePixelRatio(ratio);
    m_previewImage->setPixmap(pixmap);
    m_previewImage->resize(pixmap.deviceIndependentSize().toSize());
}

QList<ClassGroup> StudentListImportSheet::offeredGroups() const
{
    if (!m_yearId) {
        return {};
    }
    return ClassGroupRules::groups(m_services.groupCounts(m_yearId, m_branch), false);
}

std::optional<ClassGroup> StudentListImportSheet::suggestedGroup() const
{
    return ListImportReview::suggestedGroup(m_parsed.levelDigit, m_parsed.groupLetter, offeredGroups());
}

void StudentListImportSheet::fillYears()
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

void StudentListImportSheet::fillBranches()
{
    m_branchPicker->clear();
    m_branchPicker->addItem(QStringLiteral("Non définie"));
    for (const Branch& b : m_services.offeredOptions(m_branch)) {
        m_branchPicker->addItem(m_services.optionLabel(b.number), b.number);
        if (m_branch == b) {
            m_branchPicker->setCurrentIndex(m_branchPicker->count() - 1);
        }
    }
}

void StudentListImportSheet::fillGroups()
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

void StudentListImportSheet::refreshSettings()
{
    showWarning(m_warning,
        ListImportReview::warning(
            m_yearId.has_value(), m_parsed.yearLabel, m_services.years(), m_classGroup.has_value()));
    refreshFooter();
}

void StudentListImportSheet::refreshFooter()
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
    m_reviewColumn->setEnabled(!m_importing);
}

bool StudentListImportSheet::canImport() const
{
    return !m_matching
        && ListImportReview::canImport(m_lines, m_yearId.has_value(), m_classGroup.has_value(), m_importing);
}

void StudentListImportSheet::onYearPicked(int index)
{
    const QVariant id = m_yearPicker->itemData(index);
    const std::optional<QString> yearId = id.isValid() ? std::optional<QString>(id.toString()) : std::nullopt;
    if (yearId == m_yearId) {
        return;
    }
    m_yearId = yearId;
    m_classGroup = ListImportReview::groupAfterYearChange(m_classGroup, suggestedGroup(), offeredGroups());
    fillGroups();
    refreshSettings();
    startRematch();
}

void StudentListImportSheet::onBranchPicked(int index)
{
    const QVariant number = m_branchPicker->itemData(index);
    const std::optional<Branch> branch
        = number.isValid() ? std::optional<Branch>(Branch { number.toInt() }) : std::nullopt;
    if (branch == m_branch) {
        return;
    }
    m_branch = branch;
    m_classGroup = ListImportReview::groupAfterBranchChange(m_classGroup, suggestedGroup(), offeredGroups());
    fillBranches();
    fillGroups();
    refreshSettings();
    startRematch();
}

void StudentListImportSheet::onGroupPicked(int index)
{
    const QString raw = m_groupPicker->itemData(index).toString();
    std::optional<ClassGroup> group;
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

void StudentListImportSheet::onLineEdited(const ListImportLine& line)
{
    for (ListImportLine& held : m_lines) {
        if (held.id == line.id) {
            held = line;
        }
    }
    refreshFooter();
}

void StudentListImportSheet::startRematch()
{
    m_matching = true;
    refreshFooter();
    rematch(this, m_services, ++m_matchGeneration, m_parsed.rows, m_yearId.value_or(QString()), m_classGroup, m_branch);
}

QCoro::Task<> StudentListImportSheet::rematch(QPointer<StudentListImportSheet> self,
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
    if (!self || generation != self->m_matchGeneration || self->m_phase != Phase::Review) {
        co_return;
    }
    self->m_lines = ListImportReview::merged(self->m_lines, std::move(match.lines));
    self->m_missing = match.missing;
    self->m_matching = false;
    self->m_list->setLines(self->m_lines);
    self->refreshFooter();
}

void StudentListImportSheet::startImport()
{
    if (!m_yearId || !canImport()) {
        return;
    }
    m_importing = true;
    refreshFooter();
    runImport(this, m_services, m_lines, *m_yearId, m_classGroup, m_branch);
}

QCoro::Task<> StudentListImportSheet::runImport(QPointer<StudentListImportSheet> self,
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
    if (!self) {
        co_return;
    }
    self->m_importing = false;
    if (result) {
        self->showDone(*result);
        co_return;
    }
    self->refreshFooter();
    self->m_failure->setMessage(failure);
}

void StudentListImportSheet::backToSource()
{
    ++m_matchGeneration;
    m_matching = false;
    m_sourceImage = QImage();
    m_lines.clear();
    m_list->setLines(m_lines);
    setPhase(Phase::Source);
}

// --- done ---

QWidget* StudentListImportSheet::buildDone()
{
    auto* page = new QWidget(this);
    TestId::set(page, QStringLiteral("students.import.done"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(10);
    column->addStretch(1);
    auto* icon = new QLabel(page);
    QFont iconFont = icon->font();
    iconFont.setPointSize(40);
    const int size = QFontMetrics(iconFont).height();
    icon->setPixmap(
        Icons::drawn(QStringLiteral("checkmark.circle.fill"), Colours::named(Colours::Named::Green, palette()))
            .pixmap(size, size));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    auto* title = titleLabel(QStringLiteral("Liste importée"), page);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    m_resultLines = plainLabel(QString(), page);
    TestId::set(m_resultLines, QStringLiteral("students.import.result"));
    m_resultLines->setAlignment(Qt::AlignCenter);
    paint(m_resultLines, Colours::secondary(palette()));
    column->addWidget(m_resultLines);
    m_close = button(QStringLiteral("Fermer"), QStringLiteral("students.import.close"), page);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    column->addWidget(m_close, 0, Qt::AlignCenter);
    column->addStretch(1);
    return page;
}

void StudentListImportSheet::showDone(const ListImportResult& result)
{
    m_result = result;
    // The counts are one text, read as one element.
    const QStringList lines = ListImportReview::resultLines(result);
    m_resultLines->setText(lines.join(QLatin1Char('\n')));
    m_resultLines->setAccessibleName(lines.join(QStringLiteral(", ")));
    m_resultLines->setVisible(!lines.isEmpty());
    setPhase(Phase::Done);
}

// --- phases ---

void StudentListImportSheet::setPhase(Phase phase)
{
    m_phase = phase;
    m_pages->setCurrentIndex(int(phase));
    m_readButton->setDefault(phase == Phase::Source);
    m_run->setDefault(phase == Phase::Review);
    m_close->setDefault(phase == Phase::Done);
    const bool withImage = phase == Phase::Review && !m_sourceImage.isNull();
    const QSize minimum(withImage ? 980 : 640, phase == Phase::Review ? 620 : 420);
    setMinimumSize(minimum);
    // The review opens wide enough for a namesake's names and choice side by side.
    QSize wanted = phase == Phase::Review ? QSize(withImage ? 1100 : 760, 680) : minimum;
    if (const QScreen* shown = screen()) {
        wanted = wanted.boundedTo(shown->availableSize()).expandedTo(minimum);
    }
    if (width() < wanted.width() || height() < wanted.height()) {
        resize(std::max(width(), wanted.width()), std::max(height(), wanted.height()));
    }
    switch (phase) {
    case Phase::Source:
        m_paste->setFocus();
        break;
    case Phase::Review:
        m_yearPicker->setFocus();
        break;
    case Phase::Done:
        m_close->setFocus();
        break;
    case Phase::Reading:
        break;
    }
}
