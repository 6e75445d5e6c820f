#pragma once

#include <QByteArray>

#include <optional>

// The effects the pedal can hold, from the same built-in data the editor
// ships: the image of effect `number` as bytes, found through the catalogue.
std::optional<QByteArray> catalogueImage(int number);
