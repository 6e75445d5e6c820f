// The pedal's settings reply: decimal numbers, one a line.

#include "fuzz_support.h"

#include "protocol/settings_block.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const SettingsReply reply = parseSettingsReply(bytesOf(data, size));
    // Every value is one byte of the block and ends at a CR: never more
    // values than CRs, however the lines are broken.
    if (reply.bytes.size() > bytesOf(data, size).count('\r'))
        __builtin_trap();
    return 0;
}
