#pragma once

#include <initializer_list>

#include <QObject>
#include <QString>
#include <QStringList>

// Dotted identifiers of controls ("students.list.row.<id>"), set as the widget's
// objectName; tests find widgets by it. Screens pass complete identifiers (or a
// prefix) to shared components, which append their own role parts.
namespace TestId {

// Drops empty parts and joins the others with "." (a part may itself hold dots).
// Every part empty gives the empty text.
QString id(const QStringList& parts);
inline QString id(std::initializer_list<QString> parts)
{
    return id(QStringList(parts));
}

// The identifier part made from a display text: accents and case folded (the same
// on every computer), ASCII letters and digits kept, every run of other characters
// turned into one "-", no "-" at either end. "Prénom officiel" gives "prenom-officiel".
QString slug(const QString& displayText);

// Sets `identifier` unchanged as `object`'s objectName (no filtering) and returns `object`.
template <typename T> T* set(T* object, const QString& identifier)
{
    object->setObjectName(identifier);
    return object;
}

// Sets the joined identifier of `parts` as `object`'s objectName and returns `object`.
template <typename T> T* set(T* object, const QStringList& parts)
{
    object->setObjectName(id(parts));
    return object;
}

template <typename T> T* set(T* object, std::initializer_list<QString> parts)
{
    return set(object, QStringList(parts));
}

} // namespace TestId
