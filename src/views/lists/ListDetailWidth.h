#pragma once

// Width rules of the list/detail split (all lengths in pixels).
namespace ListDetailWidth {

struct Bounds
{
    double minList = 260;
    double maxList = 640;
    double minDetail = 240;
};

// Largest list width for a container `total` wide: keeps `minDetail` and the
// one-pixel divider for the detail, never below `minList`, never above `maxList`.
double upper(double total, const Bounds& bounds);
// The list width shown for a wanted width `base` (saved or being dragged).
double shown(double base, double total, const Bounds& bounds);

} // namespace ListDetailWidth
