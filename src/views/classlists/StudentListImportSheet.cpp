/*
 * Runs the import as a dialog of four pages, source, reading, review and done, with setPhase
 * switching page, default button, size and focus together. A file goes through read and readFile,
 * pasted text through process; both meet in showList, which parses the lines and opens the review,
 * or returns to the source with a message. The dialog stays responsive during a reading, so
 * m_readGeneration grows at each start and cancel, and progress or results that carry an older
 * number are dropped. A successful import leads to showDone.
 */
#include "views/classlists/StudentListImportSheet.h"

#include <algorithm>

#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "services/classlists/ClassListError.h"
#include "services/classlists/ListReading.h"
#include "views/classlists/ListImportDonePage.h"
#include "views/classlists/ListImportReadingPage.h"
#include "views/classlists/ListImportSourcePage.h"
#include "views/widgets/FailureAlert.h"
#include "views/widgets/TestId.h"

namespace {

constexpr int kSheetPreviewWidth = 340;

const QString kUnreadable = QStringLiteral("Ce fichier n'a pas pu être lu.");
const QString kNoStudent = QStringLiteral("Aucun étudiant reconnu dans ce document.");

bool isPictureFile(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix.isEmpty()) {
        return false;
    }
    // Goes by the last suffix alone, without opening the file: SCAN.JPG becomes x.jpg, an image
    // type, while a PDF is not one and gets no preview.
    const QMimeType type
        = QMimeDatabase().mimeTypeForFile(QStringLiteral("x.") + suffix, QMimeDatabase::MatchExtension);
    return type.isValid() && type.name().startsWith(QStringLiteral("image/"));
}

// The picture of the file for the preview, decoded at the size it is shown (twice it,
// for sharp screens) with the orientation its metadata records.
QImage previewPicture(const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // The scaled size has to be set before read(). The limit is 680, so a picture of 3400 by 2200
    // is decoded at 680 by 440; narrower ones, or those whose size is unknown, keep their own. A
    // failed decoding gives a null image.
    if (size.isValid() && size.width() > 2 * kSheetPreviewWidth) {
        reader.setScaledSize(size.scaled(2 * kSheetPreviewWidth, size.height(), Qt::KeepAspectRatio));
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
    m_source = new ListImportSourcePage(m_services.chooseFile, m_pages);
    m_readingPage = new ListImportReadingPage(m_pages);
    m_review = new ListImportReviewPage(m_services, m_pages);
    m_done = new ListImportDonePage(m_pages);
    // setPhase uses the phase's number as page index, so the pages must be added in the order of
    // Phase.
    m_pages->addWidget(m_source);
    m_pages->addWidget(m_readingPage);
    m_pages->addWidget(m_review);
    m_pages->addWidget(m_done);
    layout->addWidget(m_pages);

    connect(m_source, &ListImportSourcePage::fileChosen, this, &StudentListImportSheet::read);
    connect(m_source, &ListImportSourcePage::textSubmitted, this, &StudentListImportSheet::process);
    connect(m_source, &ListImportSourcePage::cancelRequested, this, &QDialog::reject);
    connect(m_readingPage, &ListImportReadingPage::cancelRequested, this, &StudentListImportSheet::cancelReading);
    connect(m_review, &ListImportReviewPage::backRequested, this, &StudentListImportSheet::backToSource);
    connect(m_review, &ListImportReviewPage::cancelRequested, this, &QDialog::reject);
    connect(m_review, &ListImportReviewPage::imported, this, &StudentListImportSheet::showDone);
    connect(m_review, &ListImportReviewPage::importFailed, this, [this](const QString& message) {
        m_failure->setMessage(message);
    });
    connect(m_done, &ListImportDonePage::closeRequested, this, &QDialog::accept);

    setPhase(Phase::Source);
    resize(720, 480);
    m_source->focusPaste();
}

StudentListImportSheet::~StudentListImportSheet()
{
    // readFile holds its own share of the reading, which can therefore outlive the sheet; once the
    // reading ends, the null self stops the coroutine.
    if (m_reading) {
        m_reading->cancel();
    }
}

StudentListImportSheet* StudentListImportSheet::open(ListImportServices services, QWidget* host)
{
    auto* sheet = new StudentListImportSheet(std::move(services), host ? host->window() : nullptr);
    // The sheet deletes itself once closed, so the returned pointer is not to be used past that.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->QDialog::open();
    return sheet;
}

const std::optional<QString>& StudentListImportSheet::message() const
{
    return m_source->message();
}

bool StudentListImportSheet::isDropTargeted() const
{
    return m_source->isDropTargeted();
}

QString StudentListImportSheet::readingProgress() const
{
    return m_readingPage->progressText();
}

QStringList StudentListImportSheet::pastedLines(const QString& text)
{
    return ListImportSourcePage::pastedLines(text);
}

void StudentListImportSheet::read(const QString& path)
{
    m_source->setMessage(std::nullopt);
    m_readingPage->reset();
    m_reading = std::make_shared<ListReading>();
    const quint64 generation = ++m_readGeneration;
    // The reading reports its pages from its own thread; the page shows them here. The
    // page and the sheet are looked at on this thread only: the reading posts to the
    // application, which outlives them (a quit may take them away meanwhile).
    QPointer<ListImportReadingPage> page = m_readingPage;
    QPointer<StudentListImportSheet> self = this;
    m_reading->onPage = [page, self, generation](int n, int of) {
        QMetaObject::invokeMethod(qApp, [page, self, generation, n, of]() {
            if (page && self && self->m_readGeneration == generation) {
                page->setProgress(n, of);
            }
        });
    };
    // The phase must be set first: the coroutine runs at once up to its first suspension, and
    // readFile drops a result that arrives outside Phase::Reading.
    setPhase(Phase::Reading);
    readFile(this, m_services, path, generation, m_reading);
}

void StudentListImportSheet::cancelReading()
{
    if (m_phase != Phase::Reading) {
        return;
    }
    if (m_reading) {
        m_reading->cancel();
        m_reading.reset();
    }
    // What the stopped reading still sends back is not looked at.
    ++m_readGeneration;
    setPhase(Phase::Source);
}

void StudentListImportSheet::reject()
{
    // Escape or closing the window during a reading only stops it and returns to the source page;
    // doing it again closes the sheet.
    if (m_phase == Phase::Reading) {
        cancelReading();
        return;
    }
    QDialog::reject();
}

// The parameters are copies kept in the coroutine's frame: the sheet may be deleted during the
// reading, so it is reached through self alone, and only after the check below.
QCoro::Task<> StudentListImportSheet::readFile(QPointer<StudentListImportSheet> self,
    ListImportServices services,
    QString path,
    quint64 generation,
    std::shared_ptr<ListReading> reading)
{
    QStringList lines;
    std::optional<QString> failure;
    try {
        lines = co_await services.readLines(path, reading);
    } catch (const std::exception&) {
        // Only noted here: a cancelled reading throws as well, and the check below must drop it
        // without a message.
        failure = kUnreadable;
    }
    // The phase alone would not do. Cancelling reading 1 makes the generation 2, and the next file
    // starts reading 3: a late result of 1 then finds Phase::Reading again, and only its number
    // gives it away.
    if (!self || self->m_phase != Phase::Reading || self->m_readGeneration != generation) {
        co_return;
    }
    self->m_reading.reset();
    if (failure) {
        self->m_source->setMessage(failure);
        self->setPhase(Phase::Source);
        co_return;
    }
    self->showList(lines,
        isPictureFile(path) ? previewPicture(path) : QImage(),
        reading->wasRecognised() ? SecretariatList::Source::Recognised : SecretariatList::Source::Text);
}

void StudentListImportSheet::process(const QStringList& lines)
{
    showList(lines, QImage(), SecretariatList::Source::Text);
}

void StudentListImportSheet::showList(const QStringList& lines, QImage sourceImage, SecretariatList::Source source)
{
    SecretariatList parsed = SecretariatList::parse(lines, source);
    if (parsed.rows.isEmpty()) {
        m_source->setMessage(kNoStudent);
        setPhase(Phase::Source);
        return;
    }
    // Comes before setPhase, which asks the review for its picture to choose the width.
    m_review->start(std::move(parsed), std::move(sourceImage));
    setPhase(Phase::Review);
}

void StudentListImportSheet::backToSource()
{
    m_review->clear();
    setPhase(Phase::Source);
}

void StudentListImportSheet::showDone(const ListImportResult& result)
{
    m_result = result;
    m_done->showResult(result);
    setPhase(Phase::Done);
}

void StudentListImportSheet::setPhase(Phase phase)
{
    m_phase = phase;
    m_pages->setCurrentIndex(int(phase));
    m_source->readButton()->setDefault(phase == Phase::Source);
    m_review->runButton()->setDefault(phase == Phase::Review);
    m_done->closeButton()->setDefault(phase == Phase::Done);
    const bool withImage = phase == Phase::Review && !m_review->sourceImage().isNull();
    // The review opens wide enough for a namesake's names and choice side by side, and
    // never past the window it belongs to (else the screen): the lines scroll.
    QSize room = QSize(1 << 20, 1 << 20);
    const QWidget* host = parentWidget() ? parentWidget()->window() : nullptr;
    // A hidden window is passed over in favour of the screen; with neither, the huge initial size
    // means no limit.
    if (host && host->isVisible()) {
        room = host->size();
    } else if (const QScreen* shown = screen()) {
        room = shown->availableSize();
    }
    const QSize minimum = QSize(withImage ? 980 : 640, phase == Phase::Review ? 620 : 420).boundedTo(room);
    setMinimumSize(minimum);
    const QSize wanted = (phase == Phase::Review ? QSize(withImage ? 1100 : 760, 680) : minimum).boundedTo(room);
    // Grows to the wanted size but shrinks a larger sheet only to fit the room: in a host of 1000
    // by 700, a sheet of 720 by 480 opening a review with a picture becomes 1000 by 680, and going
    // back to the source keeps that size.
    resize(std::max(std::min(width(), room.width()), wanted.width()),
        std::max(std::min(height(), room.height()), wanted.height()));
    if (host && host->isVisible() && isVisible()) {
        // Grown, the sheet is put back over its window.
        const QRect over = host->frameGeometry();
        QRect mine = frameGeometry();
        // QRect's right() is left + width - 1, hence the + 1: over a host from 100 to 1099, a
        // sheet 760 wide may start between 100 and 340. The inner max keeps the upper bound from
        // falling below the lower, which std::clamp does not allow, and aligns a wider sheet with
        // the left edge.
        mine.moveLeft(std::clamp(mine.left(), over.left(), std::max(over.left(), over.right() - mine.width() + 1)));
        mine.moveTop(std::clamp(mine.top(), over.top(), std::max(over.top(), over.bottom() - mine.height() + 1)));
        move(mine.topLeft());
    }
    // Focus comes last, once the page that receives it is the current one.
    switch (phase) {
    case Phase::Source:
        m_source->focusPaste();
        break;
    case Phase::Reading:
        // Escape and Return reach the sheet, which stops the reading.
        m_readingPage->cancelButton()->setFocus();
        break;
    case Phase::Review:
        m_review->firstControl()->setFocus();
        break;
    case Phase::Done:
        m_done->closeButton()->setFocus();
        break;
    }
}
