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
    // Points to pixels at 200 dots per inch.
    static constexpr double renderScale = 200.0 / 72.0;
    // A page larger than this at 200 dpi is drawn at the resolution that fits.
    static constexpr qint64 maxRenderPixels = 48'000'000;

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
    // The page drawn on white at 200 dpi (RGB, 1652 × 2338 for A4); none for a missing
    // page or one of no size.
    std::optional<QImage> renderPage(int index) const;
    // The page's size in pixels at 200 dpi, as renderPage draws it; none as there.
    static std::optional<QSize> renderSize(const QSizeF& pagePoints);

private:
    explicit PdfText(std::unique_ptr<Poppler::Document> document);

    std::unique_ptr<Poppler::Document> m_document;
};
