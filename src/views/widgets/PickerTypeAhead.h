#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <Qt>

class QComboBox;

// Type-ahead for pop-ups that choose a course, a teacher, a student or a room: typing
// the start of an entry's name, or of one of its words or codes, chooses the entry, in
// the closed pop-up as in its open list. Letters are compared without case or accents,
// and keys typed in quick succession add up ("Néerl", "NEER07").
namespace PickerTypeAhead {

// Extra texts an entry is found by (its code, for instance), as a QStringList.
constexpr int KeysRole = Qt::UserRole + 70;

// The texts of one entry: its label first, then its extra keys; disabled entries
// (group titles) are never chosen.
struct Entry
{
    QStringList texts;
    bool enabled = true;
};

// The first entry a text typed from its start chooses, or -1: an entry whose label or
// key starts with it comes before one where only a later word does.
int find(const QList<Entry>& entries, const QString& typed);

// Installs the type-ahead on `picker` (which keeps it); the entries are read from its
// model each time. The picker emits `activated` for the entry chosen, as a click would.
void install(QComboBox* picker);

} // namespace PickerTypeAhead
