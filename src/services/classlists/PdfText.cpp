#include "services/classlists/PdfText.h"

#include <cmath>

#include <poppler-qt6.h>

#include <QColor>

#include "services/classlists/ClassListError.h"

namespace {

// Poppler reports damaged files on the standard error stream; the reader says it itself.
void quietPoppler()
{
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

std::optional<QSize> PdfText::renderSize(const QSizeF& pagePoints)
{
    const double w = std::floor(pagePoints.width() * renderScale);
    const double h = std::floor(pagePoints.height() * renderScale);
    if (!std::isfinite(w) || !std::isfinite(h) || w < 1 || h < 1 || w > 1e9 || h > 1e9) {
        return std::nullopt;
    }
    return QSize(int(w), int(h));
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
    const std::optional<QSize> size = renderSize(page->pageSizeF());
    if (!size) {
        return std::nullopt;
    }
    // A page too large for a bitmap of that resolution is drawn at the one that fits.
    double dpi = 200.0;
    const double pixels = double(size->width()) * double(size->height());
    if (pixels > double(maxRenderPixels)) {
        dpi *= std::sqrt(double(maxRenderPixels) / pixels);
    }
    m_document->setRenderHint(Poppler::Document::Antialiasing);
    m_document->setRenderHint(Poppler::Document::TextAntialiasing);
    m_document->setPaperColor(Qt::white);
    QImage image = page->renderToImage(dpi, dpi);
    if (image.isNull()) {
        return std::nullopt;
    }
    return image.convertToFormat(QImage::Format_RGB32);
}
