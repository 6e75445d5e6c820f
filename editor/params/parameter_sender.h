#pragma once

struct EditorContext;
struct ParameterTables;
class UsbLink;

// The messages that tell the pedal a value of its running effect, from what
// the tables hold: the panel's controls and a loaded configuration send
// through here alike, whether the panel is open or not.
void sendParameterValue(UsbLink& link, EditorContext& context, const ParameterTables& tables,
                        int index, const char* kind);
void sendReverseFlag(UsbLink& link, EditorContext& context, const ParameterTables& tables,
                     int index);
