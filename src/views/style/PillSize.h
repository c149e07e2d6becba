#pragma once

// The shared size scale of small capsule badges; each badge maps it to its own
// font and paddings.
enum class PillSize {
    Compact,
    Small,
    Regular,
};
