/*
 * Maps each violation kind to fixed text spelled like its enumerator, which the violation list in
 * the JSON carries.
 */
#include "pedal_violation.h"

QString violationKindName(PedalViolation::Kind kind)
{
    switch (kind) {
    case PedalViolation::Kind::ForeignAddress: return QStringLiteral("ForeignAddress");
    case PedalViolation::Kind::WrongLayout: return QStringLiteral("WrongLayout");
    case PedalViolation::Kind::WrongMode: return QStringLiteral("WrongMode");
    case PedalViolation::Kind::LineSettings: return QStringLiteral("LineSettings");
    case PedalViolation::Kind::BrokenUpload: return QStringLiteral("BrokenUpload");
    }
    // A value outside the enumerators gives a null QString.
    return {};
}
