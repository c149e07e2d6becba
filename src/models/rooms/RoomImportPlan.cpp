/*
 * Reads a JSON file of buildings, levels and rooms and works out the steps that would add it to
 * what is stored, without writing anything itself. decode checks the bytes, then the structure
 * field by field, and throws a RoomsFileError naming the place of the first problem. plan compares
 * its result with the existing records: it creates what is absent and fills in empty details, but
 * never replaces a value. The counts and the French texts are then derived from that list of
 * steps.
 */
#include "models/rooms/RoomImportPlan.h"

#include <cmath>
#include <limits>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

#include "models/common/TextRules.h"

namespace RoomImportPlan {

namespace {

// The line where each object of a valid JSON text starts, by its path
// ("/batiments/0/niveaux/1"), so that an error can say where it stands.
class ObjectLines
{
public:
    // Scans the bytes once, keeping a stack of the open objects and arrays. It checks no syntax,
    // so the text must already have been parsed without error, and the bytes must be the ones that
    // were parsed.
    explicit ObjectLines(const QByteArray& bytes)
    {
        // An open container. An object uses key, the last one read, and expectKey, which tells
        // whether the next string is a key or a value; an array uses index, the position of its
        // current element.
        struct Frame
        {
            bool object = false;
            QByteArray path;
            QByteArray key;
            int index = 0;
            bool expectKey = false;
        };
        QList<Frame> stack;
        int line = 1;
        const qsizetype size = bytes.size();
        // The path of a value that starts now, from the innermost container. Inside the array
        // "/batiments/0/niveaux" with index 1 it gives "/batiments/0/niveaux/1"; the outermost
        // value has the empty path.
        const auto childPath = [&stack]() {
            if (stack.isEmpty()) {
                return QByteArray();
            }
            const Frame& top = stack.constLast();
            return top.path + '/' + (top.object ? top.key : QByteArray::number(top.index));
        };
        for (qsizetype i = 0; i < size; ++i) {
            const char c = bytes.at(i);
            switch (c) {
            case '\n':
                ++line;
                break;
            // Strings are skipped whole, so that a brace, bracket or comma inside one does not
            // disturb the stack. The loop stops on the closing quote, which the outer loop then
            // steps over.
            case '"': {
                const qsizetype start = i + 1;
                ++i;
                while (i < size && bytes.at(i) != '"') {
                    // Steps over the escaped character as well; otherwise \" would end the string
                    // too early.
                    if (bytes.at(i) == '\\') {
                        ++i;
                    }
                    ++i;
                }
                // Only a string in key position becomes the key. It is kept as written, with its
                // escapes, since the paths looked up are made of plain names.
                if (!stack.isEmpty() && stack.constLast().object && stack.constLast().expectKey) {
                    stack.last().key = bytes.mid(start, i - start);
                    stack.last().expectKey = false;
                }
                break;
            }
            case '{':
            case '[': {
                const QByteArray path = childPath();
                if (c == '{') {
                    m_lines.insert(path, line);
                }
                // The path is computed before the push, while the parent is still on top of the
                // stack. A new object first expects a key.
                stack.append(Frame { c == '{', path, {}, 0, c == '{' });
                break;
            }
            case '}':
            case ']':
                if (!stack.isEmpty()) {
                    stack.removeLast();
                }
                break;
            case ',':
                // After a comma an object awaits its next key and an array moves on to its next
                // element.
                if (!stack.isEmpty()) {
                    if (stack.constLast().object) {
                        stack.last().expectKey = true;
                    } else {
                        ++stack.last().index;
                    }
                }
                break;
            default:
                break;
            }
        }
    }

    // 0 stands for an unknown path, and Place then leaves the line out of its message.
    int line(const QByteArray& path) const { return m_lines.value(path, 0); }

private:
    QHash<QByteArray, int> m_lines;
};

// Where a value stands, in the user's words, with the line of its object.
struct Place
{
    QString words;
    int line = 0;

    // Throws, and so never returns: the checks that call it go on as if their condition held. A
    // message reads "bâtiment 1, niveau 2 (ligne 14) : la clé « niveau » manque."
    [[noreturn]] void fail(const QString& what) const
    {
        QString text = words;
        if (line > 0) {
            text += QStringLiteral(" (ligne ") + QString::number(line) + QLatin1Char(')');
        }
        throw RoomsFileError(text + QStringLiteral(" : ") + what);
    }
};

QString quoted(const QString& key)
{
    return QStringLiteral("« ") + key + QStringLiteral(" »");
}

QJsonValue present(const QJsonObject& object, const QString& key)
{
    const auto it = object.constFind(key);
    return it == object.constEnd() ? QJsonValue(QJsonValue::Undefined) : it.value();
}

// A key set to null counts as a missing key, for required and optional values alike.
bool absent(const QJsonValue& value)
{
    return value.isUndefined() || value.isNull();
}

// A NUL character would end a code or a name early wherever it is shown or sent.
QString withoutNul(const QString& text, const QString& key, const Place& place)
{
    if (text.contains(QChar(0))) {
        place.fail(quoted(key) + QStringLiteral(" contient un caractère nul (U+0000)."));
    }
    return text;
}

// Trimming serves only to refuse a blank text. The value is returned as written, outer spaces
// included, and codes are later compared in that form.
QString requiredText(const QJsonObject& object, const QString& key, const Place& place)
{
    const QJsonValue value = present(object, key);
    if (absent(value)) {
        place.fail(QStringLiteral("la clé ") + quoted(key) + QStringLiteral(" manque."));
    }
    if (!value.isString()) {
        place.fail(quoted(key) + QStringLiteral(" doit être un texte."));
    }
    const QString text = withoutNul(value.toString(), key, place);
    if (TextRules::trimHorizontal(text).isEmpty()) {
        place.fail(quoted(key) + QStringLiteral(" est vide."));
    }
    return text;
}

// A blank text gives none, just like a missing key, so plan never fills a detail with an empty
// value.
std::optional<QString> trimmedText(const QJsonObject& object, const QString& key, const Place& place)
{
    const QJsonValue value = present(object, key);
    if (absent(value)) {
        return std::nullopt;
    }
    if (!value.isString()) {
        place.fail(quoted(key) + QStringLiteral(" doit être un texte."));
    }
    const QString text = TextRules::trimHorizontal(withoutNul(value.toString(), key, place));
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// A missing list is an empty one; a value of another type is an error rather than being ignored.
QJsonArray optionalArray(const QJsonObject& object, const QString& key, const Place& place)
{
    const QJsonValue value = present(object, key);
    if (absent(value)) {
        return {};
    }
    if (!value.isArray()) {
        place.fail(quoted(key) + QStringLiteral(" doit être une liste."));
    }
    return value.toArray();
}

QJsonObject objectAt(const QJsonValue& value, const Place& place)
{
    if (!value.isObject()) {
        place.fail(QStringLiteral("un objet JSON est attendu."));
    }
    return value.toObject();
}

std::optional<int> capacityOf(const QJsonObject& object, const Place& place)
{
    const QJsonValue value = present(object, QStringLiteral("capacite"));
    if (absent(value)) {
        return std::nullopt;
    }
    // All the conditions are tested before the cast, because converting a double outside the range
    // of int is undefined. 30 and 30.0 are accepted; 12.5, -1 and "30" in quotes are refused.
    const double number = value.toDouble(-1);
    if (!value.isDouble() || !std::isfinite(number) || number != std::floor(number) || number < 0
        || number > double(std::numeric_limits<int>::max())) {
        place.fail(quoted(QStringLiteral("capacite"))
            + QStringLiteral(" doit être un nombre entier de places, positif ou nul."));
    }
    return int(number);
}

bool workspaceOf(const QJsonObject& object, const Place& place)
{
    const QJsonValue value = present(object, QStringLiteral("espace_de_travail"));
    if (absent(value)) {
        return false;
    }
    if (!value.isBool()) {
        place.fail(quoted(QStringLiteral("espace_de_travail")) + QStringLiteral(" doit valoir true ou false."));
    }
    return value.toBool();
}

QList<FileItem> itemsOf(const QJsonObject& object, const Place& place)
{
    QList<FileItem> items;
    QSet<QString> keys;
    // One entry that is not a text rejects the file; it is not skipped.
    for (const QJsonValue& value : optionalArray(object, QStringLiteral("equipement"), place)) {
        if (!value.isString()) {
            place.fail(quoted(QStringLiteral("equipement")) + QStringLiteral(" doit être une liste de textes."));
        }
        const FileItem item = parseItem(withoutNul(value.toString(), QStringLiteral("equipement"), place));
        // The first of the items with the same name is kept, with its own quantity.
        const QString key = itemKey(item.name);
        // "Chaise (x2)" followed by "chaise" leaves one item, Chaise, with quantity 2: quantities
        // are not added up.
        if (!keys.contains(key)) {
            keys.insert(key);
            items.append(item);
        }
    }
    return items;
}

QString checkedUtf8(const QByteArray& bytes)
{
    // These marks are tested ahead of the decoding, which would fail on them anyway, so that the
    // message can name the actual encoding.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        throw RoomsFileError(QStringLiteral("le fichier est encodé en UTF-16 ; enregistrez-le en UTF-8."));
    }
    // Stateless makes a sequence cut off at the end of the bytes an error, instead of holding it
    // back for a further call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        throw RoomsFileError(
            QStringLiteral("le fichier n'est pas encodé en UTF-8 ; enregistrez-le en UTF-8 puis réessayez."));
    }
    return text;
}

} // namespace

// Each check relies on the ones before it: size, encoding, NUL bytes, JSON syntax, then the
// content. The first failure throws, so a caller gets either every building of the file or none.
QList<FileBuilding> decode(const QByteArray& bytes)
{
    if (bytes.size() > maxFileBytes) {
        throw RoomsFileError(QStringLiteral("le fichier dépasse 5 Mo, ce qui est trop pour un fichier de locaux."));
    }
    // Called only for its exceptions; the parser below works on the bytes, not on the decoded
    // text.
    checkedUtf8(bytes);
    if (const qsizetype nul = bytes.indexOf('\0'); nul >= 0) {
        throw RoomsFileError(QStringLiteral("le fichier contient un caractère nul (U+0000) à la ligne ")
            + QString::number(bytes.left(nul).count('\n') + 1) + QLatin1Char('.'));
    }
    QByteArray json = bytes;
    // The byte order mark is not part of the JSON. It holds no line break, so removing it leaves
    // the line numbers unchanged.
    if (json.startsWith("\xEF\xBB\xBF")) {
        json.remove(0, 3);
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        // With an error at offset 12 and the last line break at 9, the column is 12 - 10 + 1 = 3.
        // On the first line lastIndexOf gives -1 and the same formula holds. Columns count bytes,
        // so a letter coded on two bytes counts twice.
        const QByteArray before = json.left(parseError.offset);
        const int line = int(before.count('\n')) + 1;
        const int column = int(parseError.offset - (before.lastIndexOf('\n') + 1)) + 1;
        throw RoomsFileError(QStringLiteral("le JSON est invalide à la ligne ") + QString::number(line)
            + QStringLiteral(", colonne ") + QString::number(column) + QLatin1Char('.'));
    }
    const ObjectLines lines(json);
    const Place top { QStringLiteral("le fichier"), 0 };
    if (!document.isObject()) {
        top.fail(QStringLiteral("un objet JSON avec la clé « batiments » est attendu."));
    }
    const QJsonValue list = document.object().value(QStringLiteral("batiments"));
    if (absent(list)) {
        top.fail(QStringLiteral("la clé « batiments » manque."));
    }
    if (!list.isArray()) {
        top.fail(QStringLiteral("« batiments » doit être une liste."));
    }
    QList<FileBuilding> buildings;
    QSet<QString> buildingCodes;
    QSet<QString> roomCodes;
    const QJsonArray array = list.toArray();
    for (qsizetype b = 0; b < array.size(); ++b) {
        // Paths count from 0 as ObjectLines does, while the words shown to the user count from 1:
        // "/batiments/0" is "bâtiment 1".
        const QByteArray buildingPath = "/batiments/" + QByteArray::number(b);
        const Place buildingPlace { QStringLiteral("bâtiment ") + QString::number(b + 1), lines.line(buildingPath) };
        const QJsonObject object = objectAt(array.at(b), buildingPlace);
        FileBuilding building;
        building.code = requiredText(object, QStringLiteral("id"), buildingPlace);
        building.name = requiredText(object, QStringLiteral("nom"), buildingPlace);
        building.designation = trimmedText(object, QStringLiteral("designation"), buildingPlace);
        building.order = int(b);
        // Codes are compared exactly, case included. A repeated one is refused because plan
        // identifies buildings by their code and would otherwise create the same building twice.
        if (buildingCodes.contains(building.code)) {
            buildingPlace.fail(QStringLiteral("le code de bâtiment ") + quoted(building.code)
                + QStringLiteral(" figure déjà plus haut dans le fichier."));
        }
        buildingCodes.insert(building.code);
        const QJsonArray levels = optionalArray(object, QStringLiteral("niveaux"), buildingPlace);
        for (qsizetype l = 0; l < levels.size(); ++l) {
            const QByteArray levelPath = buildingPath + "/niveaux/" + QByteArray::number(l);
            const Place levelPlace { buildingPlace.words + QStringLiteral(", niveau ") + QString::number(l + 1),
                lines.line(levelPath) };
            const QJsonObject level = objectAt(levels.at(l), levelPlace);
            // The level number is checked even when the level lists no rooms. It is not kept on
            // its own: each room of the level receives it.
            const QJsonValue number = present(level, QStringLiteral("niveau"));
            if (absent(number)) {
                levelPlace.fail(QStringLiteral("la clé « niveau » manque."));
            }
            if (!number.isDouble()) {
                levelPlace.fail(QStringLiteral("« niveau » doit être un nombre."));
            }
            const QJsonArray rooms = optionalArray(level, QStringLiteral("locaux"), levelPlace);
            for (qsizetype r = 0; r < rooms.size(); ++r) {
                const Place roomPlace { levelPlace.words + QStringLiteral(", local ") + QString::number(r + 1),
                    lines.line(levelPath + "/locaux/" + QByteArray::number(r)) };
                const QJsonObject roomObject = objectAt(rooms.at(r), roomPlace);
                FileRoom room;
                room.code = requiredText(roomObject, QStringLiteral("id"), roomPlace);
                room.name = requiredText(roomObject, QStringLiteral("nom"), roomPlace);
                room.level = number.toDouble();
                room.type = trimmedText(roomObject, QStringLiteral("type"), roomPlace);
                room.capacity = capacityOf(roomObject, roomPlace);
                room.isWorkspace = workspaceOf(roomObject, roomPlace);
                room.items = itemsOf(roomObject, roomPlace);
                // The set spans the whole file, not one building, because plan looks rooms up by
                // code alone.
                if (roomCodes.contains(room.code)) {
                    roomPlace.fail(QStringLiteral("le code de local ") + quoted(room.code)
                        + QStringLiteral(" figure déjà plus haut dans le fichier."));
                }
                roomCodes.insert(room.code);
                building.rooms.append(room);
            }
        }
        buildings.append(building);
    }
    return buildings;
}

// Splits a trailing count from the name: "Table (x12)" gives Table and 12, the spaces before the
// parenthesis going with the count. A count of 0, or one too large for an int, is not taken as a
// count: the whole text stays the name, with quantity 1.
FileItem parseItem(const QString& text)
{
    static const QRegularExpression quantity(QStringLiteral("\\s*\\(x([0-9]+)\\)$"));
    const QString trimmed = TextRules::trimHorizontal(text);
    const QRegularExpressionMatch match = quantity.match(trimmed);
    if (match.hasMatch()) {
        bool ok = false;
        const int count = match.captured(1).toInt(&ok);
        if (ok && count > 0) {
            return FileItem { trimmed.left(match.capturedStart()), count };
        }
    }
    return FileItem { trimmed, 1 };
}

// The form in which item names are compared, both within a room of the file and against the stored
// items. Changing it changes which items count as the same.
QString itemKey(const QString& name)
{
    return TextRules::foldDiacritics(TextRules::trimHorizontal(name)).toCaseFolded();
}

// A building's step comes before those of its rooms, and a room's before those of its items, so
// steps carried out in order find their container in place. Records that need nothing produce no
// step.
QList<Step> plan(const QList<FileBuilding>& buildings, const Existing& existing)
{
    QHash<QString, ExistingRoom> rooms;
    for (const ExistingRoom& room : existing.rooms) {
        // If several stored rooms share a code, the first one stands for it.
        if (!rooms.contains(room.code)) {
            rooms.insert(room.code, room);
        }
    }
    // For each item name, the rooms that hold it; an item that is not placed adds an entry without
    // a code, so its name is still known.
    QHash<QString, QList<std::optional<QString>>> itemRooms;
    for (const ExistingItem& item : existing.items) {
        itemRooms[itemKey(item.name)].append(item.roomCode);
    }
    QList<Step> steps;
    for (const FileBuilding& building : buildings) {
        const auto stored = existing.buildings.constFind(building.code);
        if (stored != existing.buildings.constEnd()) {
            // A designation is filled only where the stored one is absent or empty and the file
            // has one; a differing stored designation is kept.
            if ((!stored.value() || stored.value()->isEmpty()) && building.designation) {
                steps.append(FillBuilding { building.code, *building.designation });
            }
        } else {
            // The step carries the building without its rooms, as each room gets a step of its own
            // below.
            FileBuilding bare = building;
            bare.rooms.clear();
            steps.append(CreateBuilding { bare });
        }
        for (const FileRoom& room : building.rooms) {
            const auto found = rooms.constFind(room.code);
            if (found != rooms.constEnd()) {
                // Type and capacity are decided separately, and the one that needs nothing stays
                // empty in the step. A capacity of 0 in the file is a value and does fill a
                // missing one. Differences in name or level give no step.
                const std::optional<QString> type
                    = (!found->type || found->type->isEmpty()) && room.type ? room.type : std::nullopt;
                const std::optional<int> capacity = !found->capacity && room.capacity ? room.capacity : std::nullopt;
                if (type || capacity) {
                    steps.append(FillRoom { room.code, type, capacity });
                }
            } else {
                FileRoom bare = room;
                bare.items.clear();
                steps.append(CreateRoom { building.code, bare });
            }
            for (const FileItem& item : room.items) {
                // A name stored nowhere is created here; one stored, but not in this room, is only
                // reported; one already in this room gives nothing, whatever its quantity. Planned
                // items are not added to the map, so a new name listed in two rooms is created in
                // both.
                const auto where = itemRooms.constFind(itemKey(item.name));
                if (where == itemRooms.constEnd()) {
                    steps.append(CreateItem { room.code, item });
                } else if (!where->contains(std::optional<QString>(room.code))) {
                    steps.append(ItemElsewhere { item.name, room.code });
                }
            }
        }
    }
    return steps;
}

StepCounts count(const QList<Step>& steps)
{
    StepCounts counts;
    for (const Step& step : steps) {
        if (std::holds_alternative<CreateBuilding>(step) || std::holds_alternative<CreateRoom>(step)
            || std::holds_alternative<CreateItem>(step)) {
            ++counts.created;
        } else if (std::holds_alternative<FillBuilding>(step) || std::holds_alternative<FillRoom>(step)) {
            ++counts.filled;
        } else {
            // Whatever is neither a creation nor a filling counts as elsewhere, so a new kind of
            // step needs its own branch here.
            ++counts.elsewhere;
        }
    }
    return counts;
}

QString previewText(const QList<FileBuilding>& buildings, const QList<Step>& steps)
{
    qsizetype roomCount = 0;
    for (const FileBuilding& building : buildings) {
        roomCount += building.rooms.size();
    }
    const StepCounts counts = count(steps);
    const qsizetype b = buildings.size();
    // French uses the singular for 0 as well as 1, hence the tests on < 2: "0 local", "1 local",
    // "2 locaux".
    QString text = QString::number(b) + (b < 2 ? QStringLiteral(" bâtiment") : QStringLiteral(" bâtiments"));
    text += QStringLiteral(", ") + QString::number(roomCount)
        + (roomCount < 2 ? QStringLiteral(" local") : QStringLiteral(" locaux"));
    text += QStringLiteral(" dans le fichier — ");
    text += QString::number(counts.created)
        + (counts.created < 2 ? QStringLiteral(" élément à créer") : QStringLiteral(" éléments à créer"));
    text += QStringLiteral(", ") + QString::number(counts.filled) + QStringLiteral(" à compléter");
    // Mentioned only when there are some, so the singular need only be tested for 1.
    if (counts.elsewhere > 0) {
        text += QStringLiteral(", ") + QString::number(counts.elsewhere)
            + (counts.elsewhere == 1 ? QStringLiteral(" équipement déjà présent ailleurs")
                                     : QStringLiteral(" équipements déjà présents ailleurs"));
    }
    return text + QLatin1Char('.');
}

QString summaryText(const StepCounts& counts)
{
    // Items found elsewhere do not count as imported: with nothing but those, the text says there
    // was nothing to import.
    if (counts.created + counts.filled <= 0) {
        return QStringLiteral("Rien à importer — tout était déjà présent.");
    }
    return QString::number(counts.created)
        + (counts.created < 2 ? QStringLiteral(" élément créé") : QStringLiteral(" éléments créés"))
        + QStringLiteral(", ") + QString::number(counts.filled)
        + (counts.filled < 2 ? QStringLiteral(" complété") : QStringLiteral(" complétés")) + QLatin1Char('.');
}

} // namespace RoomImportPlan
