#include "description_profile.h"

#include "looks/page_rules.h"

#include <QUrl>
#include <QWebEngineProfile>

namespace {

const char* const FlagsVariable = "QTWEBENGINE_CHROMIUM_FLAGS";

// The engine takes its switches from the environment as it starts, which
// making its first profile does; the environment is given back as it was,
// for the programs the editor starts.
QWebEngineProfile* startingEngine(const QUrl& descriptionFolder)
{
    const bool wasSet = qEnvironmentVariableIsSet(FlagsVariable);
    const QByteArray given = qgetenv(FlagsVariable);
    QStringList flags = QString::fromLocal8Bit(given).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // After the given ones: where a switch comes twice the engine takes the last.
    flags += webEngineSwitches(descriptionFolder);
    qputenv(FlagsVariable, flags.join(QLatin1Char(' ')).toLocal8Bit());
    auto* profile = new QWebEngineProfile;
    if (wasSet)
        qputenv(FlagsVariable, given);
    else
        qunsetenv(FlagsVariable);
    return profile;
}

} // namespace

QWebEngineProfile* makeDescriptionProfile(const QUrl& descriptionFolder)
{
    static bool started = false;
    // A profile made without a storage name is off the record.
    QWebEngineProfile* profile =
        started ? new QWebEngineProfile : startingEngine(descriptionFolder);
    started = true;
    return profile;
}
