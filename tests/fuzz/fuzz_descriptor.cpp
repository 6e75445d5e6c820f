// An effect's control descriptor, and every parameter line the panel takes
// from an accepted one.

#include "fuzz_support.h"

#include "library/descriptor.h"

#include <QStringList>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QString text = textOf(data, size);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QString reason;
    const auto descriptor = parseControlDescriptor(text.split(QLatin1Char('\n')), &reason);
    if (!descriptor) {
        if (reason.isEmpty())
            __builtin_trap(); // a refusal always says why
        return 0;
    }
    for (int i = 0; i < descriptor->numParameters; ++i)
        parseParameterLine(*descriptor, i);
    parseParameterAddresses(text);
    return 0;
}
