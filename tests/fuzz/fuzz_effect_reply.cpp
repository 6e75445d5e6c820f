// The pedal's answer to the effect query.

#include "fuzz_support.h"

#include "protocol/effect_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    parseEffectReply(textOf(data, size));
    return 0;
}
