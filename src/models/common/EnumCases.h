#pragma once

#include <QList>

#include "db/Record.h"

// Every case of an enumeration with stored texts, in the order of its text table.
template <typename E> QList<E> allCases()
{
    QList<E> cases;
    for (const auto& entry : EnumTexts<E>::all()) {
        cases.append(entry.first);
    }
    return cases;
}
