#pragma once

// Gives every drop-down list the name its label gives it (setAccessibleName),
// with the entry it shows as its value, on every platform: Qt on Linux names
// a drop-down list by its entry alone, so a screen reader heard only "--"
// for each assignment box of the parameter panel. A list without a name of
// its own is still named by its entry. Safe to call more than once.
void installComboBoxAccessibility();
