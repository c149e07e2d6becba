#pragma once

#include <QImage>
#include <QList>
#include <QStringList>

#include "models/classlists/TextRows.h"

// French text recognition of a picture (Tesseract, in this process). Blocking: run it
// on a worker thread. Each call uses its own engine, so calls on several threads do
// not interfere.
namespace TextRecognizer {

// The pieces of text found, boxes normalised to the image with y growing upwards.
// Throws ClassListError::recognitionUnavailable() when the French data is missing.
QList<RecognizedPiece> pieces(const QImage& image);
// The picture's rows, top to bottom, pieces of a row joined with " | ".
QStringList recognize(const QImage& image);

} // namespace TextRecognizer
