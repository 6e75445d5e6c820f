// The newest version as the maker's server states it.

#include "fuzz_support.h"

#include "updates/version_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = textOf(data, size);
    VersionCheck::comparisonValue(text);
    VersionCheck::isNewer(QStringLiteral("1.8"), text);
    VersionCheck::currentVersion(text);
    return 0;
}
