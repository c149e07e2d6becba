#pragma once

#include <functional>

#include <QString>

class QWidget;

// A confirmation of the student record: the title, the message, a destructive button
// and "Annuler", named `stem` + ".confirm" and `stem` + ".cancel". `onConfirm` runs in
// `parent`'s context only for the destructive button; `onClose` after either answer.
void confirmStudentAction(QWidget* parent,
    const QString& title,
    const QString& message,
    const QString& confirmText,
    const QString& stem,
    std::function<void()> onConfirm,
    std::function<void()> onClose = {});
