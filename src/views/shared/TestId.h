#pragma once

#include <initializer_list>

#include <QObject>
#include <QString>
#include <QStringList>

// Dotted identifiers of controls ("students.list.row"): empty parts are dropped,
// the others joined with ".". Set as the widget's objectName; tests find widgets by it.
namespace TestId {

QString id(const QStringList& parts);
inline QString id(std::initializer_list<QString> parts)
{
    return id(QStringList(parts));
}

// Sets the joined identifier as `object`'s objectName and returns `object`.
template<typename T>
T* set(T* object, const QStringList& parts)
{
    object->setObjectName(id(parts));
    return object;
}

template<typename T>
T* set(T* object, std::initializer_list<QString> parts)
{
    return set(object, QStringList(parts));
}

} // namespace TestId
