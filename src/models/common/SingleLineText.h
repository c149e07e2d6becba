#pragma once

#include <optional>

#include <QString>

#include "platform/AppError.h"

// A single-line field (a name, a code, a label) the user typed or pasted that cannot
// be stored as it is; the message names the field and says why.
QB_DECLARE_ERROR(TextFieldError, AppError)

// The rule of every single-line field of the records: control characters (escape,
// bell, line breaks, ...) are dropped, a tab becoming an ordinary space; the
// characters that reverse the direction of the text around them are refused, since
// they make a name read otherwise than it is stored; a text above the field's limit is
// refused rather than cut.
namespace SingleLineText {

// The longest single-line field, in user-perceived characters.
constexpr int limit = 200;

// Whether `c` is one of the embedding, override and isolate characters of the
// bidirectional algorithm (U+202A to U+202E, U+2066 to U+2069).
bool isDirectionControl(char32_t c);

// `text` without its control characters (categories Cc); a tab becomes a space.
QString withoutControls(const QString& text);

// Why the field named `field` cannot hold `text`: absent when it can.
std::optional<QString> refusal(const QString& text, const QString& field, int maximum = limit);

// `text` without its control characters; throws TextFieldError with the refusal when
// the field cannot hold it.
QString accepted(const QString& text, const QString& field, int maximum = limit);

} // namespace SingleLineText
