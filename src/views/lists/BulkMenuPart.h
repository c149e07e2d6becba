#pragma once

// Which group of a bulk menu's actions to build: both (editing actions, a
// separator, then record actions), only the editing actions (edit, duplicate,
// field changes, link to the server) or only the record actions (archive,
// unarchive, delete).
enum class BulkMenuPart {
    All,
    Edits,
    Record,
};
