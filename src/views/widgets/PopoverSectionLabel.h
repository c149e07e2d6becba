#pragma once

#include <QLabel>

// A small section title inside a filters popover: caption, semibold, secondary
// colour, shown in capitals (the text itself is kept as given).
class PopoverSectionLabel : public QLabel
{
    Q_OBJECT

public:
    explicit PopoverSectionLabel(const QString& title, QWidget* parent = nullptr);
};
