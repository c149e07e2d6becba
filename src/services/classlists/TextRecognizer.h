#pragma once

#include <QImage>
#include <QList>
#include <QStringList>

#include "models/classlists/TextRows.h"

class ListReading;

// French text recognition of a picture (Tesseract, in this process). Blocking: run it
// on a worker thread. Each call uses its own engines, so calls on several threads do
// not interfere.
//
// The page is straightened first when it lies a few degrees askew, and the engine is
// told the picture's resolution. The student codes (the word before a row's dash) are
// read a second time with capitals and digits only, so that the dictionary does not
// turn a code into a word.
namespace TextRecognizer {

// The pieces of text found, boxes normalised to the image with y growing upwards.
// `dpi` is the picture's resolution, 0 to take it from the picture (its recorded
// resolution when plausible, else that of an A4 page filling it). Throws
// ClassListError: recognitionUnavailable() when the French data is missing,
// cancelled() when `reading` was cancelled.
QList<RecognizedPiece> pieces(const QImage& image, int dpi = 0, const ListReading* reading = nullptr);
// The picture's rows, top to bottom, pieces of a row joined with " | ".
QStringList recognize(const QImage& image, int dpi = 0, const ListReading* reading = nullptr);

// The resolution the engine is told for `image` when none is given.
int resolutionOf(const QImage& image);
// `image` turned by `degrees` (clockwise) about its centre on white, in 8-bit grey, of
// the same size.
QImage turned(const QImage& image, double degrees);

} // namespace TextRecognizer
