#pragma once

#include <QString>

class PtyServer;
class VirtualPedal;

// The simulator's control channel: one command a line, as a person or a test
// types it. Returns the answer line ("ok", the state as JSON, or an error).
//
//   move SOURCE INDEX VALUE   the pedal control SOURCE (0..11) moves a parameter
//   turn SOURCE INDEX FROM TO STEPS MS
//                             ...turned: STEPS changes from FROM to TO, MS apart
//   bank N                    the pedal switches to bank N (0..2) by itself
//   state                     the pedal's state as JSON
//   violations                what the pedal could not take, as a JSON array of
//                             {kind, text, bytes}
//   violations clear          forgets them
//   line BAUD FRAME           the host's line is now set so, e.g. "line 115200 8E1"
//                             (a pseudo-terminal carries no parity: the host says)
//   silent on|off             the pedal stops / resumes answering
//   split PIECES GAP_MS       answers arrive in pieces
//   drop N                    the next answer loses N bytes
//   nack CODE STAGE [always]  the bootloader NACKs that step (CODE in hex, 7F for sync)
//   nack off
//   disconnect-after N        unplugged after N more writes from the host
//   unplug / plug             pull the cable / plug it in again
//   quit
QString runControlCommand(VirtualPedal& pedal, PtyServer* server, const QString& line, bool& quit);
