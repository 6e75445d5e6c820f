#include "page_rules.h"

#include <QByteArrayList>

namespace {

bool sameServer(const QUrl& url, const QUrl& descriptionFolder)
{
    return !descriptionFolder.isEmpty() && url.scheme() == descriptionFolder.scheme() &&
           url.host() == descriptionFolder.host() && url.port() == descriptionFolder.port();
}

// The path as the server receives it may climb out of wherever it starts:
// a dot segment, or a slash or backslash the server decodes into one.
bool pathMayClimb(const QByteArray& encodedPath)
{
    const QByteArray lower = encodedPath.toLower();
    if (lower.contains("%2f") || lower.contains("%5c") || lower.contains('\\'))
        return true;
    for (const QByteArray& segment : lower.split('/')) {
        const QByteArray decoded = QByteArray(segment).replace("%2e", ".");
        if (decoded == "." || decoded == "..")
            return true;
    }
    return false;
}

} // namespace

bool isDescriptionPage(const QUrl& url, const QUrl& descriptionFolder)
{
    if (!sameServer(url, descriptionFolder))
        return false;
    const QByteArray path = url.path(QUrl::FullyEncoded).toLatin1();
    return path.startsWith(descriptionFolder.path(QUrl::FullyEncoded).toLatin1()) &&
           !pathMayClimb(path);
}

bool mayLoadIntoPage(const QUrl& url, const QUrl& descriptionFolder)
{
    return sameServer(url, descriptionFolder);
}

bool opensInBrowser(const QUrl& url)
{
    return url.isValid() &&
           (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

QStringList webEngineSwitches(const QUrl& descriptionFolder)
{
    // "<-loopback>" takes back the engine's own rule that sends this
    // machine's addresses past any proxy.
    QString passedBy = QStringLiteral("<-loopback>");
    const QString host = descriptionFolder.host(QUrl::FullyEncoded);
    if (!host.isEmpty()) {
        const QString bracketed = host.contains(QLatin1Char(':')) ? '[' + host + ']' : host;
        passedBy += ';' + descriptionFolder.scheme() + QStringLiteral("://") + bracketed;
    }
    return {QStringLiteral("--proxy-server=http://127.0.0.1:0"),
            QStringLiteral("--proxy-bypass-list=") + passedBy,
            QStringLiteral("--force-webrtc-ip-handling-policy=disable_non_proxied_udp"),
            QStringLiteral("--disable-shared-workers")};
}

QString withoutNetwork(const QString& html)
{
    // Before <html>: the parser puts it into the head it opens for it.
    return QStringLiteral("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src "
                          "'none'; style-src 'unsafe-inline'; img-src data:\">") +
           html;
}
