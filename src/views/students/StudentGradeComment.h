#pragma once

#include <QString>

class QWidget;

// The read-only comment line under a grade of the student record.
QWidget* studentGradeCommentLine(const QString& key, const QString& text, bool isPrivate, QWidget* parent);
