// A WAV file loaded as an impulse response. The first two bytes choose how
// many samples the effect's slot takes.

#include "fuzz_support.h"

#include "ir/wav_ir.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const int samples = 1 + (data[0] | data[1] << 8) % 4096;
    QString error;
    const auto response = decodeImpulseResponse(bytesOf(data + 2, size - 2), samples, error);
    if (response && (response->samples.size() != samples || response->words.size() != 8 * samples))
        __builtin_trap(); // a decoded response fills the slot exactly
    if (!response && error.isEmpty())
        __builtin_trap();
    return 0;
}
