/*
 * Hands the PDF setup a function, not a size, so the default printer is queried when that function
 * is called.
 */
#include "views/widgets/PrinterPaper.h"

#include <algorithm>

#include <QPageSize>
#include <QPrinterInfo>

#include "services/exports/PDFRenderer.h"

namespace PrinterPaper {

std::optional<QSizeF> defaultPaper()
{
    const QPrinterInfo printer = QPrinterInfo::defaultPrinter();
    if (printer.isNull()) {
        return std::nullopt;
    }
    const QSizeF size = printer.defaultPageSize().size(QPageSize::Point);
    if (size.width() <= 0 || size.height() <= 0) {
        return std::nullopt;
    }
    // The shorter side becomes the width: 842 x 595 comes back as 595 x 842.
    return QSizeF(std::min(size.width(), size.height()), std::max(size.width(), size.height()));
}

void install()
{
    PdfSetup::setPaperSource(&defaultPaper);
}

} // namespace PrinterPaper
