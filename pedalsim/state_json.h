#pragma once

#include <QJsonArray>
#include <QJsonObject>

class VirtualPedal;

// The pedal's state as one JSON object, for the control channel and tests.
QJsonObject pedalStateJson(VirtualPedal& pedal);
// What the pedal could not take, oldest first: {kind, text, bytes (hex)} each.
QJsonArray pedalViolationsJson(VirtualPedal& pedal);
