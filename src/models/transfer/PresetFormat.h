#pragma once

#include <QByteArray>

#include "models/transfer/ImportPayload.h"
#include "platform/AppError.h"

// A preset document that cannot be read; the message says where and why in French.
QB_DECLARE_ERROR(PresetFormatError, AppError)

// The preset document: one JSON object holding the four lists ("teaching_units",
// "teachers", "courses", "students") and an optional "preferences" object. Keys are
// snake_case; every record key the format knows is typed, and any other key is
// ignored.
namespace PresetFormat {

// The proposed file name of a written preset.
inline constexpr const char* fileName = "quillbrook-preset.json";

// Reads a whole document. A malformed document, a list that is not a list, a
// required key missing or null, or a key of the wrong type (a number where a text
// is expected, a text where an integer is, a fraction where an integer is, 0 or 1
// where a Boolean is) rejects the whole document: throws PresetFormatError.
ImportPayload decode(const QByteArray& bytes);

// Writes a document: UTF-8, indented, keys sorted; the four lists always, absent
// values left out (never null), "preferences" only when present, never "bac1_split".
QByteArray encode(const ImportPayload& payload);

} // namespace PresetFormat
