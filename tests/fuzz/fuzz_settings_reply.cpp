// The pedal's settings reply: decimal numbers, one a line.

#include "fuzz_support.h"

#include "protocol/settings_block.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const SettingsReply reply = parseSettingsReply(bytesOf(data, size));
    // Every value is one byte of the block: never more values than lines.
    if (reply.bytes.size() > bytesOf(data, size).count('\n') + 1)
        __builtin_trap();
    return 0;
}
