#pragma once

#include "step.h"

class ExplorerWorld;

// Does what a step line says, as the user would (mouse clicks, keys, the
// menu items, choices in lists and boxes) or as the pedal and the world would
// (its knobs and banks, its notices, the cable, its silence, its bootloader's
// refusals). Returns false when the step cannot be done at this point (the
// control is gone, hidden or disabled): a replay then skips it.
bool performStep(ExplorerWorld& world, const Step& step);
