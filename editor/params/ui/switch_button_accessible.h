#pragma once

// Makes every SwitchButton a check box to a screen reader, with its state
// text ("ON", "OFF" or the parameter's own) as its value and a toggle action.
// Safe to call more than once: the first call installs it.
void installSwitchButtonAccessibility();
