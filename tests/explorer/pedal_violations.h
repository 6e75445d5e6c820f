#pragma once

#include <QStringList>

class VirtualPedal;

// What the pedal received that it could not take, one line each, since the
// last call: the pedal's own record, taken and cleared.
QStringList pedalViolations(VirtualPedal& pedal);
