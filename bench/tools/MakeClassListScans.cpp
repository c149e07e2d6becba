// Draws the class lists of tests/support/ClassListScans.h and writes their scans, PDFs
// and photos into the folder given (tests/data/classlists): `make-class-list-scans DIR`.
// The pictures are grey and compressed so that the files stay small.
#include <QBuffer>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QTransform>

#include <cstdio>

#include "support/ClassListScans.h"

namespace {

// The conversion to Grayscale8 makes the JPEGs single-channel with 8 bits, which jpegPdf relies on
// when it declares them DeviceGray. A quality of -1 leaves the choice to Qt.
QByteArray encoded(const QImage& image, const char* format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.convertToFormat(QImage::Format_Grayscale8).save(&buffer, format, quality);
    return bytes;
}

// A PNG of sixteen greys, as a scanner's grey mode keeps a page of print.
QByteArray sixteenGreys(const QImage& image)
{
    QList<QRgb> greys;
    for (int i = 0; i < 16; ++i) {
        // Steps of 17 spread the sixteen greys evenly from 0 to 255 (15 * 17 = 255), so pure black
        // and pure white both stay exact.
        greys.append(qRgb(i * 17, i * 17, i * 17));
    }
    QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    QImage indexed(grey.size(), QImage::Format_Indexed8);
    indexed.setColorTable(greys);
    // A new QImage doesn't take over the source's resolution, so it is copied by hand; otherwise
    // the PNG would lose the dpi of the scan.
    indexed.setDotsPerMeterX(grey.dotsPerMeterX());
    indexed.setDotsPerMeterY(grey.dotsPerMeterY());
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* from = grey.constScanLine(y);
        uchar* to = indexed.scanLine(y);
        for (int x = 0; x < grey.width(); ++x) {
            // Adding 8 before the division rounds to the nearest grey: 100 gives 108 / 17 = 6,
            // shown as 102. The largest input, 255, gives 263 / 17 = 15, so the index never leaves
            // the colour table.
            to[x] = uchar((from[x] + 8) / 17);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // PNG is lossless, and Qt takes a low quality here as strong compression, so 9 shrinks the
    // file without touching the pixels.
    indexed.save(&buffer, "PNG", 9);
    return bytes;
}

// A PDF without text whose pages are the grey JPEG pictures as they are (A4, the picture
// filling the page), as a scanner's PDF keeps them.
QByteArray jpegPdf(const QList<QByteArray>& jpegs)
{
    QByteArray out("%PDF-1.4\n");
    QList<qsizetype> offsets;
    // Appends one PDF object and numbers it by its place in the order of calls, so the calls below
    // must follow the numbers that the references use. The offset is taken before anything is
    // written, because the xref table must point at the object's first byte.
    const auto object = [&out, &offsets](const QByteArray& body, const QByteArray& stream = {}) {
        offsets.append(out.size());
        out += QByteArray::number(offsets.size()) + " 0 obj\n" + body;
        if (!stream.isNull()) {
            out += "\nstream\n" + stream + "\nendstream";
        }
        out += "\nendobj\n";
    };
    const qsizetype pages = jpegs.size();
    // 1 catalog, 2 page tree, then per page: page, picture, drawing.
    QByteArray kids;
    for (qsizetype i = 0; i < pages; ++i) {
        // Each page takes three objects starting at number 3, so the pages are objects 3, 6, 9 and
        // so on.
        kids += QByteArray::number(3 + 3 * i) + " 0 R ";
    }
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>");
    for (qsizetype i = 0; i < pages; ++i) {
        QImage image;
        // Decoded only to learn the width and height; the JPEG bytes go into the PDF unchanged.
        image.loadFromData(jpegs.at(i), "JPEG");
        const QByteArray picture = QByteArray::number(4 + 3 * i);
        const QByteArray drawing = QByteArray::number(5 + 3 * i);
        object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /XObject << /Im0 " + picture
            + " 0 R >> >> /Contents " + drawing + " 0 R >>");
        object("<< /Type /XObject /Subtype /Image /Width " + QByteArray::number(image.width()) + " /Height "
                + QByteArray::number(image.height())
                + " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /DCTDecode /Length "
                + QByteArray::number(jpegs.at(i).size()) + " >>",
            jpegs.at(i));
        // A PDF image is drawn in a unit square; the matrix stretches it to 595 by 842 points, the
        // same size as the MediaBox.
        const QByteArray draw("q 595 0 0 842 0 0 cm /Im0 Do Q");
        object("<< /Length " + QByteArray::number(draw.size()) + " >>", draw);
    }
    const qsizetype xref = out.size();
    // The count is one more than the objects written, since entry 0 is the head of the free list.
    // Every entry must be exactly 20 bytes, hence the space before the line break and the offsets
    // padded to ten digits.
    out += "xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets) {
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    }
    out += "trailer\n<< /Size " + QByteArray::number(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

// The phone's picture in grey, stored sideways (its top on the left) with orientation 6.
QByteArray sidewaysGreyPhoto(const ClassListPages::Page& page)
{
    QImage photo;
    photo.loadFromData(ClassListPages::photo(page, 4), "JPEG");
    photo = photo.scaled(photo.size() * 0.75, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Turning by -90 degrees moves the picture's top to the left, and orientation 6 tells a reader
    // to turn it 90 degrees clockwise to set it upright. The tag goes in last, on the encoded
    // bytes, so no later encoding can drop it.
    return ClassListPages::withOrientation(encoded(photo.transformed(QTransform().rotate(-90)), "JPEG", 45), 6);
}

} // namespace

int main(int argc, char** argv)
{
    // Must be set before the application object exists, since Qt picks its platform plugin at
    // construction; offscreen lets the tool run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // QGuiApplication has already removed the options it knows from argc and argv, so only the
    // tool's own arguments are counted here.
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-class-list-scans DIR\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    using ClassListScans::Rendering;
    for (const ClassListScans::List& list : ClassListScans::lists()) {
        const QList<ClassListPages::Page> pages = ClassListScans::pagesOf(list);
        // Gathers the list's pages in order while the renderings run; they become a single PDF
        // after the loop.
        QList<QByteArray> pdfPages;
        for (const Rendering rendering : ClassListScans::renderings()) {
            const QStringList files = ClassListScans::filesOf(list, rendering);
            for (qsizetype p = 0; p < pages.size(); ++p) {
                const ClassListPages::Page& page = pages.at(p);
                QByteArray bytes;
                switch (rendering) {
                case Rendering::Straight300:
                    bytes = sixteenGreys(ClassListPages::scanned(page, 0, 0, 300));
                    break;
                case Rendering::Turned300:
                    bytes = sixteenGreys(ClassListPages::scanned(page, 1.4, 0, 300));
                    break;
                case Rendering::Noisy200:
                    bytes = encoded(ClassListPages::scanned(page, -0.8, 8, 200), "JPEG", 45);
                    break;
                case Rendering::ImagePdf:
                    pdfPages.append(encoded(ClassListPages::scanned(page, 0.5, 0, 200), "JPEG", 45));
                    // Goes on to the next page and skips the write below, as this rendering has no
                    // file per page.
                    continue;
                case Rendering::Photo:
                    bytes = sidewaysGreyPhoto(page);
                    break;
                }
                // Stops at the first failure with status 1 (2 is for wrong usage); files already
                // written stay in the folder.
                if (!ClassListPages::write(dir.filePath(files.at(p)), bytes)) {
                    std::fprintf(stderr, "cannot write %s\n", qPrintable(files.at(p)));
                    return 1;
                }
            }
        }
        // The PDF rendering has one file for the whole list, so only the first name is used,
        // whatever the number of pages.
        const QString pdf = ClassListScans::filesOf(list, Rendering::ImagePdf).constFirst();
        if (!ClassListPages::write(dir.filePath(pdf), jpegPdf(pdfPages))) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(pdf));
            return 1;
        }
    }
    return 0;
}
