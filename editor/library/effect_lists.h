#pragma once

#include <QString>

// What the units that link, read back and change the pedal's mode do to the
// choice of effect: the main window's category and effect lists implement it;
// without windows the choice is kept in the effect library alone.
class EffectLists
{
public:
    static inline const QString NotInBankMode =
        QStringLiteral("This effect is not available in Bank Mode");

    virtual ~EffectLists() = default;

    // Puts the pedal's effect (EffectLibrary::pedalEffectName) back into the
    // lists; false when no category lists it.
    virtual bool LocatePedalEffect() = 0;
    // Effect `name` chosen as a click in its category's list chooses it;
    // false when no list holds it or it cannot be chosen (too large for a bank).
    virtual bool selectEffect(const QString& name) = 0;
    // Nothing selected, no effect listed (FX Bank Mode chosen by the user).
    virtual void clearSelection() = 0;
    // Greys the listed effects too large for a bank while the pedal is in
    // bank mode, and ungreys them in preset mode.
    virtual void markEffectsTooLargeForABank() = 0;
};
