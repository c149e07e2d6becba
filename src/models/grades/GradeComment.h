#pragma once

#include <optional>

#include <QString>

// Caps and layout of grade and group comments and of group names.
namespace GradeComment {

// Every comment, shared or private, of a grade or of a group.
constexpr int commentMaxBytes = 1000;
// Group names.
constexpr int nameMaxBytes = 100;

// The longest run of whole user-perceived characters from the start whose UTF-8
// encoding fits in `maxBytes`.
QString prefix(const QString& text, int maxBytes);
// A group name trimmed of white space and line breaks, blank as none, capped at 100 bytes.
std::optional<QString> normalizedName(const std::optional<QString>& name);
// The normalised name, else "Groupe " and the 1-based number.
QString groupLabel(const std::optional<QString>& name, int number);
// "label · group comment — personal comment", each part only when present; the
// personal comment alone without a group comment; empty with neither.
QString display(const std::optional<QString>& groupLabel,
    const std::optional<QString>& group,
    const std::optional<QString>& personal);

} // namespace GradeComment
