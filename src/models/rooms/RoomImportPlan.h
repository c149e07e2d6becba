#pragma once

#include <optional>
#include <variant>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include "platform/AppError.h"

// A rooms file ("locaux.json") that cannot be read: its French description names what
// failed and, when it can, the line.
QB_DECLARE_ERROR(RoomsFileError, AppError)

// The rooms file and what importing it would do. The file only supplies defaults: an
// import creates what is missing and fills empty fields, and never overwrites a value,
// moves a room to another building or an item to another room.
namespace RoomImportPlan {

// The largest file read: a site's inventory is far smaller.
constexpr qint64 maxFileBytes = 5 * 1024 * 1024;

struct FileItem
{
    QString name;
    int quantity = 1;
    bool operator==(const FileItem&) const = default;
};

struct FileRoom
{
    QString code;
    QString name;
    double level = 0;
    std::optional<QString> type;
    std::optional<int> capacity;
    bool isWorkspace = false;
    QList<FileItem> items;
    bool operator==(const FileRoom&) const = default;
};

struct FileBuilding
{
    QString code;
    QString name;
    std::optional<QString> designation;
    int order = 0;
    QList<FileRoom> rooms; // the rooms of every level, level by level in file order
    bool operator==(const FileBuilding&) const = default;
};

struct ExistingRoom
{
    QString code;
    std::optional<QString> type;
    std::optional<qint64> capacity;
};

struct ExistingItem
{
    QString name;
    std::optional<QString> roomCode; // none: in no room
};

// What the database holds before the import.
struct Existing
{
    QHash<QString, std::optional<QString>> buildings; // code -> designation
    QList<ExistingRoom> rooms;
    QList<ExistingItem> items;
};

struct CreateBuilding
{
    FileBuilding building; // without rooms
    bool operator==(const CreateBuilding&) const = default;
};
struct FillBuilding
{
    QString code;
    QString designation;
    bool operator==(const FillBuilding&) const = default;
};
struct CreateRoom
{
    QString buildingCode;
    FileRoom room; // without items
    bool operator==(const CreateRoom&) const = default;
};
struct FillRoom
{
    QString code;
    std::optional<QString> type;
    std::optional<int> capacity;
    bool operator==(const FillRoom&) const = default;
};
struct CreateItem
{
    QString roomCode;
    FileItem item;
    bool operator==(const CreateItem&) const = default;
};
// An item the file lists in `listedIn` that is already recorded elsewhere or in no
// room: nothing is written for it.
struct ItemElsewhere
{
    QString name;
    QString listedIn;
    bool operator==(const ItemElsewhere&) const = default;
};

using Step = std::variant<CreateBuilding, FillBuilding, CreateRoom, FillRoom, CreateItem, ItemElsewhere>;

struct StepCounts
{
    int created = 0;
    int filled = 0;
    int elsewhere = 0;
    bool operator==(const StepCounts&) const = default;
};

// Reads the file's bytes: UTF-8 JSON of at most `maxFileBytes`. Throws RoomsFileError
// for another encoding, invalid JSON (with its line), a missing required key, a value
// of the wrong type, an empty code or name, a negative or fractional capacity, and a
// building or room code given twice.
QList<FileBuilding> decode(const QByteArray& bytes);
// "Chaise (x24)" gives Chaise, 24; a text without a valid quantity is quantity 1.
FileItem parseItem(const QString& text);
// The name an item is matched by: trimmed, case and accents folded.
QString itemKey(const QString& name);
// The steps, a building's step first, then each room's step followed by its items'.
QList<Step> plan(const QList<FileBuilding>& buildings, const Existing& existing);
StepCounts count(const QList<Step>& steps);

// "2 bâtiments, 14 locaux dans le fichier — 5 éléments à créer, 1 à compléter."
QString previewText(const QList<FileBuilding>& buildings, const QList<Step>& steps);
// The sentence after an import with these counts.
QString summaryText(const StepCounts& counts);

} // namespace RoomImportPlan
