#pragma once

struct AlertItem;
class QPushButton;
class QWidget;

namespace AlertSignalRow {

// A row of the other signals, one button: the kind's tile, the title over the
// subtitle, a chevron. The screen connects its click.
QPushButton* make(const AlertItem& item, QWidget* parent);

} // namespace AlertSignalRow
