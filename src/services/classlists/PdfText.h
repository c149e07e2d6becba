#pragma once

#include <memory>
#include <optional>

#include <QImage>
#include <QString>

namespace Poppler {
class Document;
}

// A PDF file as the class-list reader needs it: its pages' text layers, and a page
// without text drawn as a picture for text recognition. Use from one thread at a time.
class PdfText
{
public:
    // A page without text is drawn at 300 dots per inch for recognition...
    static constexpr double renderDpi = 300.0;
    // ...and a page larger than this at that resolution at the resolution that fits.
    static constexpr qint64 maxRenderPixels = 35'000'000;

    // Opens `path`. Throws ClassListError: unreadable() for a file that is no PDF,
    // encryptedPdf() for one locked by a password.
    static PdfText open(const QString& path);
    // The same from bytes already read.
    static PdfText fromData(const QByteArray& data);

    PdfText(PdfText&&) noexcept;
    PdfText& operator=(PdfText&&) noexcept;
    ~PdfText();

    int pageCount() const;
    // The page's text layer in its physical layout (one line per printed line); empty
    // for a missing page or a page without text.
    QString pageText(int index) const;
    // The page drawn on white (RGB, 2479 × 3508 for A4 at 300 dpi), its resolution
    // recorded in the picture; none for a missing page or one of no size.
    std::optional<QImage> renderPage(int index) const;
    // The resolution a page of that size in points is drawn at: 300 dpi, less for a
    // page that would exceed maxRenderPixels; none for a page of no size.
    static std::optional<double> renderResolution(const QSizeF& pagePoints);
    // The page's size in pixels as renderPage draws it; none as there.
    static std::optional<QSize> renderSize(const QSizeF& pagePoints);

private:
    explicit PdfText(std::unique_ptr<Poppler::Document> document);

    std::unique_ptr<Poppler::Document> m_document;
};
