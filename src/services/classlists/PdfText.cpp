/*
 * Opens a PDF from a path or from bytes and gives out its pages as text or as pictures. Both
 * factories silence Poppler, then pass the loaded document through one check, so a new instance
 * holds a document that is present and unlocked. The renderer and the size query share one
 * calculation that caps the pixel count.
 */
#include "services/classlists/PdfText.h"

#include <cmath>

#include <poppler-qt6.h>

#include <QColor>

#include "services/classlists/ClassListError.h"

namespace {

// Poppler reports damaged files on the standard error stream; the reader says it itself.
void quietPoppler()
{
    // The handler is global to Poppler, so the static's initialiser installs it once, on the first
    // open.
    static const bool once = []() {
        Poppler::setDebugErrorFunction([](const QString&, const QVariant&) {}, QVariant());
        return true;
    }();
    (void)once;
}

std::unique_ptr<Poppler::Document> checked(std::unique_ptr<Poppler::Document> document)
{
    if (!document) {
        throw ClassListError::unreadable();
    }
    if (document->isLocked()) {
        throw ClassListError::encryptedPdf();
    }
    return document;
}

} // namespace

PdfText::PdfText(std::unique_ptr<Poppler::Document> document)
    : m_document(std::move(document))
{
}

// Defaulted here, where Poppler::Document is complete: the header only forward-declares it, and
// unique_ptr needs the full type to delete it.
PdfText::PdfText(PdfText&&) noexcept = default;
PdfText& PdfText::operator=(PdfText&&) noexcept = default;
PdfText::~PdfText() = default;

PdfText PdfText::open(const QString& path)
{
    quietPoppler();
    return PdfText(checked(Poppler::Document::load(path)));
}

PdfText PdfText::fromData(const QByteArray& data)
{
    quietPoppler();
    return PdfText(checked(Poppler::Document::loadFromData(data)));
}

int PdfText::pageCount() const
{
    return m_document->numPages();
}

QString PdfText::pageText(int index) const
{
    if (index < 0 || index >= pageCount()) {
        return {};
    }
    const std::unique_ptr<Poppler::Page> page = m_document->page(index);
    if (!page) {
        return {};
    }
    return page->text(QRectF(), Poppler::Page::PhysicalLayout);
}

std::optional<double> PdfText::renderResolution(const QSizeF& pagePoints)
{
    const double w = pagePoints.width();
    const double h = pagePoints.height();
    if (!std::isfinite(w) || !std::isfinite(h) || w <= 0 || h <= 0) {
        return std::nullopt;
    }
    const double scale = renderDpi / 72.0;
    const double pixels = (w * scale) * (h * scale);
    // Pixels grow with the square of the resolution, hence the root: 2400 × 3360 points give 10000
    // × 14000 pixels at 300 dpi, four times the limit, so the page is drawn at 150 dpi as 5000 ×
    // 7000.
    const double dpi
        = pixels > double(maxRenderPixels) ? renderDpi * std::sqrt(double(maxRenderPixels) / pixels) : renderDpi;
    // A strip 0.1 points wide comes to 0.4 pixels at 300 dpi, which rounds down to an empty
    // picture.
    if (std::floor(w * dpi / 72.0) < 1 || std::floor(h * dpi / 72.0) < 1) {
        return std::nullopt;
    }
    return dpi;
}

std::optional<QSize> PdfText::renderSize(const QSizeF& pagePoints)
{
    const std::optional<double> dpi = renderResolution(pagePoints);
    if (!dpi) {
        return std::nullopt;
    }
    return QSize(int(std::floor(pagePoints.width() * *dpi / 72.0)), int(std::floor(pagePoints.height() * *dpi / 72.0)));
}

std::optional<QImage> PdfText::renderPage(int index) const
{
    if (index < 0 || index >= pageCount()) {
        return std::nullopt;
    }
    const std::unique_ptr<Poppler::Page> page = m_document->page(index);
    if (!page) {
        return std::nullopt;
    }
    const std::optional<double> dpi = renderResolution(page->pageSizeF());
    if (!dpi) {
        return std::nullopt;
    }
    // These settings belong to the document, not the page, and must precede renderToImage().
    m_document->setRenderHint(Poppler::Document::Antialiasing);
    m_document->setRenderHint(Poppler::Document::TextAntialiasing);
    m_document->setPaperColor(Qt::white);
    QImage image = page->renderToImage(*dpi, *dpi);
    if (image.isNull()) {
        return std::nullopt;
    }
    image = image.convertToFormat(QImage::Format_RGB32);
    // TextRecognizer::resolutionOf() can read this back: 300 dpi is stored as 11811 dots per metre
    // and returns as 300.
    const int perMetre = qRound(*dpi / 0.0254);
    image.setDotsPerMeterX(perMetre);
    image.setDotsPerMeterY(perMetre);
    return image;
}
