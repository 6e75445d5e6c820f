#pragma once

#include <QStringList>

class VirtualPedal;

// What the pedal received that it should not have, one line each, since the
// last call. (Until the pedal keeps its own record of violations, this reads
// the parameter messages, settings requests and stores it received and holds
// them against its running effect.)
QStringList pedalViolations(VirtualPedal& pedal);
