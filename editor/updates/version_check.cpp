/*
 * Fetches the newest version text and reports the outcome through one of two signals. Without
 * release keys a single request reads the version file; with them the manifest is fetched, then
 * its signature, and the version is passed on only when the two verify. Every request goes through
 * fetch, which emits failed itself, so a later step runs only after the earlier one has succeeded.
 * An address that is not HTTPS fails before start() returns, so the signals have to be connected
 * before that call.
 */
#include "version_check.h"

#include "version_order.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <memory>

std::optional<bool> VersionCheck::isNewer(const QString& current, const QString& server)
{
    // The server's version is the first operand, so a positive order means that it is the newer
    // one; equal versions give false.
    const auto order = compareVersions(server, current);
    if (!order)
        return std::nullopt;
    return *order > 0;
}

QString VersionCheck::currentVersion(const QString& applicationVersion)
{
    const QStringList parts = applicationVersion.split(QLatin1Char('.'));
    // At least two parts are needed for parts[1] below: "1.8.0" gives "1.8", while "1" gets the
    // fallback text.
    if (parts.size() < 2 || !isVersion(applicationVersion))
        return QStringLiteral("Version info not available");
    return parts[0] + QLatin1Char('.') + parts[1];
}

QString VersionCheck::shortLine(const QString& text)
{
    const QString line = text.section(QLatin1Char('\n'), 0, 0).trimmed();
    // A line of 41 characters comes out as 43, the first 40 and three dots. Text that starts with
    // a line break gives an empty string.
    return line.size() > ShownTextLimit ? line.left(ShownTextLimit) + QStringLiteral("...") : line;
}

VersionCheck::VersionCheck(QObject* parent) : QObject(parent) {}

void VersionCheck::start(const QUrl& versionFile, const QUrl& releaseManifest)
{
    if (m_trust.isEmpty()) {
        fetch(versionFile, VersionFileLimit,
              [this](const QByteArray& body) { emit answered(QString::fromUtf8(body).trimmed()); });
        return;
    }
    const QUrl signatureUrl(releaseManifest.toString() + QStringLiteral(".sig"));
    // Each of the two requests has its own five seconds, so together they may take up to ten.
    fetch(releaseManifest, MaxManifestSize, [this, signatureUrl](const QByteArray& manifest) {
        fetch(signatureUrl, MaxManifestSize, [this, manifest](const QByteArray& signature) {
            checkManifest(manifest, signature);
        });
    });
}

void VersionCheck::checkManifest(const QByteArray& manifest, const QByteArray& signature)
{
    QString error;
    const auto release =
        verifiedManifest(manifest, signature, m_trust, QDateTime::currentDateTimeUtc(), error);
    if (release)
        emit answered(release->version);
    else
        emit failed(QStringLiteral("Error: ") + error);
}

void VersionCheck::fetch(const QUrl& url, qint64 limit, std::function<void(const QByteArray&)> done)
{
    if (url.scheme() != QLatin1String("https")) {
        emit failed(QStringLiteral("Error: the version file must be fetched over HTTPS"));
        return;
    }
    QNetworkRequest request(url);
    request.setSslConfiguration(m_ssl); // certificates are checked as usual
    const int timeout = int(std::chrono::milliseconds(Timeout).count());
    request.setTransferTimeout(timeout);
    QNetworkReply* reply = m_network.get(request);
    auto body = std::make_shared<QByteArray>();
    auto tooLong = std::make_shared<bool>(false);
    // However slowly the server sends, the check ends within its time.
    QTimer::singleShot(timeout, reply, [reply] { reply->abort(); });
    connect(reply, &QNetworkReply::readyRead, this, [reply, body, tooLong, limit] {
        *body += reply->read(limit + 1 - body->size());
        if (body->size() > limit) {
            *tooLong = true;
            // abort() emits finished at once, so the flag has to be set before it; otherwise that
            // handler could take the stop for the time limit.
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, body, tooLong, limit, done] {
        reply->deleteLater();
        *body += reply->read(limit + 1 - body->size());
        // Reading stops one byte past the limit, which is enough to tell that an answer is too
        // long: with a limit of 256, 256 bytes pass and 257 fail.
        if (*tooLong || body->size() > limit) {
            emit failed(
                QStringLiteral("Error: the server's answer is longer than %1 bytes").arg(limit));
            return;
        }
        // Stopped by the time limit (the only other stop is for length, above),
        // perhaps after a status line that said "OK".
        if (reply->error() == QNetworkReply::OperationCanceledError ||
            reply->error() == QNetworkReply::TimeoutError) {
            emit failed(QStringLiteral("Error: the server did not finish its answer within %1 s")
                            .arg(std::chrono::seconds(Timeout).count()));
            return;
        }
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() == QNetworkReply::NoError && status == 200) {
            done(*body);
            return;
        }
        // A status other than 200 says what it is; a fault of the transfer after
        // a status of 200 (a connection cut midway) is what the transfer says.
        const QString reason =
            status != 0 && status != 200
                ? reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString()
                : reply->errorString();
        // The reason phrase can be empty, as HTTP/2 sends none; a 404 is then shown as its number.
        emit failed(QStringLiteral("Error: ") +
                    shortLine(reason.isEmpty() ? QString::number(status) : reason));
    });
}
