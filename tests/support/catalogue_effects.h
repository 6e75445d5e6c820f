#pragma once

#include "library/effect_library.h"
#include "library/resources.h"

#include <QStringList>

// The catalogue's effects by name, in catalogue order (the list's first line
// is no effect).
inline QStringList catalogueEffects()
{
    const QStringList lines = Resources().readLines(QStringLiteral("effect_list")).value();
    QStringList names;
    for (const QString& line : lines)
        names << EffectLibrary::effectListName(line);
    return names;
}
