#pragma once

#include <QMenu>
#include <QString>

// The "Couleur" menu of the course palette. The menu carries `testId`; each entry
// carries `testId` + "." + its hex without "#", in lower case ("courses.bulk.color.ff3b30").
class ColorPaletteMenu : public QMenu
{
    Q_OBJECT

public:
    explicit ColorPaletteMenu(const QString& testId, QWidget* parent = nullptr);

Q_SIGNALS:
    // The chosen entry's hex text, "#" included, upper case.
    void picked(const QString& hex);
};
