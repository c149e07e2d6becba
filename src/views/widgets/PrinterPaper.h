#pragma once

#include <optional>

#include <QSizeF>

// The paper of the default printer, in points, portrait; none without a printer.
namespace PrinterPaper {

std::optional<QSizeF> defaultPaper();
// Makes the export PDFs use the default printer's paper (A4 without a printer).
void install();

} // namespace PrinterPaper
