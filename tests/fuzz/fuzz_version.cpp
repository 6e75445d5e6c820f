// The newest version as the maker's server states it.

#include "fuzz_support.h"

#include "updates/version_check.h"
#include "version_order.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = textOf(data, size);
    VersionCheck::isNewer(QStringLiteral("1.8.5"), text);
    VersionCheck::currentVersion(text);
    // The order is one order: a version equals itself, and turning the
    // question round turns the answer round.
    const auto self = compareVersions(text, text);
    const auto ahead = compareVersions(text, QStringLiteral("1.10"));
    const auto behind = compareVersions(QStringLiteral("1.10"), text);
    if (self.has_value() != isVersion(text) || (self && *self != 0) ||
        ahead.has_value() != behind.has_value() || (ahead && *ahead != -*behind))
        std::abort();
    return 0;
}
