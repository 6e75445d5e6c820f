// A configuration file as a user might load it. The first byte chooses the
// effect's parameter and read-back counts the file is read for.

#include "fuzz_support.h"

#include "config/config_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const int parameters = 1 + data[0] % 16;
    const int readbacks = (data[0] >> 4) % 5;
    const QString text = textOf(data + 1, size - 1);
    ConfigurationError error;
    readConfigurationHeader(text, error);
    const auto configuration = readConfiguration(text, parameters, readbacks, error);
    if (configuration &&
        (configuration->words.size() != parameters || configuration->leds.size() != readbacks))
        __builtin_trap(); // an accepted file fills exactly the effect's fields
    if (!configuration && error.line < 1)
        __builtin_trap(); // a refusal names its line
    if (configuration)
        configurationText(*configuration);
    return 0;
}
