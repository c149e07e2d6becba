#pragma once

#include <QString>

// "Afficher dans le gestionnaire de fichiers": the file manager shows the file
// selected in its folder; without one answering on the session bus, the folder is
// opened.
namespace FileReveal {

void reveal(const QString& path);

} // namespace FileReveal
