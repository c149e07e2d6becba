#pragma once

#include <optional>

#include <QString>

#include "views/lists/RecordKind.h"
#include "views/shell/SidebarItem.h"

// One record the main window can show, kept in its back stack. A line of a
// synchronisation report names its record with the same cases.
struct NavEntry
{
    using Kind = RecordKind;

    Kind kind = Kind::student;
    QString id;

    friend bool operator==(const NavEntry&, const NavEntry&) = default;

    // The section that shows this kind of record.
    static SidebarItem section(Kind kind);
    // The word of the Back button: "Enseignant", "Cours", "Unité d'enseignement"…
    static QString kindWord(Kind kind);
};
