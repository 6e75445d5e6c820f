#include "pedal_violations.h"

#include "pedal_violation.h"
#include "virtual_pedal.h"

QStringList pedalViolations(VirtualPedal& pedal)
{
    QStringList found;
    for (const PedalViolation& violation : pedal.violations())
        found.append(violationKindName(violation.kind) + QStringLiteral(": ") + violation.text);
    pedal.clearViolations();
    // A long walk keeps no record of what the pedal took without fault.
    pedal.forgetWhatWasReceived();
    return found;
}
