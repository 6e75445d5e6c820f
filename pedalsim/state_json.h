#pragma once

#include <QJsonObject>

class VirtualPedal;

// The pedal's state as one JSON object, for the control channel and tests.
QJsonObject pedalStateJson(VirtualPedal& pedal);
