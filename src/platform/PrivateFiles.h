#pragma once

#include <QString>

// The school's data are for the account that runs the application only: its folders
// are 0700 and its files 0600, as the keyring keeps its own. Modes are only ever
// tightened: the group and the other accounts lose their rights, the owner gains none.
namespace PrivateFiles {

// Creates the folder and its missing parents, then makes the folder itself readable by
// this user only. False when it cannot be created or its mode cannot be set.
bool makeFolder(const QString& path);

// Makes an existing file readable and writable by this user only. False when the file
// is missing or its mode cannot be set.
bool restrictFile(const QString& path);

// Creates an empty file readable and writable by this user only when none exists
// (an existing one is restricted, its bytes untouched). False on failure.
bool createFile(const QString& path);

// Tightens a whole folder that an earlier version left open: the folder and every
// folder under it 0700, every file 0600. Links are neither followed nor changed. A
// missing folder is left missing.
void tightenTree(const QString& folder);

} // namespace PrivateFiles
