#include "version_check.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <memory>

#include <algorithm>

std::optional<quint64> VersionCheck::comparisonValue(const QString& version)
{
    const QString text = version.trimmed();
    const bool digitsAndPoints =
        !text.isEmpty() && std::all_of(text.cbegin(), text.cend(), [](QChar c) {
            return c.isDigit() || c == QLatin1Char('.');
        });
    QString digits = text;
    digits.remove(QLatin1Char('.'));
    bool ok = false;
    const quint64 value = digits.toULongLong(&ok);
    if (!digitsAndPoints || !ok)
        return std::nullopt;
    return value;
}

std::optional<bool> VersionCheck::isNewer(const QString& current, const QString& server)
{
    const auto ours = comparisonValue(current);
    const auto theirs = comparisonValue(server);
    if (!ours || !theirs)
        return std::nullopt;
    return *theirs > *ours;
}

QString VersionCheck::currentVersion(const QString& applicationVersion)
{
    const QStringList parts = applicationVersion.split(QLatin1Char('.'));
    if (parts.size() < 2 || !comparisonValue(applicationVersion))
        return QStringLiteral("Version info not available");
    return parts[0] + QLatin1Char('.') + parts[1];
}

QString VersionCheck::shortLine(const QString& text)
{
    const QString line = text.section(QLatin1Char('\n'), 0, 0).trimmed();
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
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, body, tooLong, limit, done] {
        reply->deleteLater();
        *body += reply->read(limit + 1 - body->size());
        if (*tooLong || body->size() > limit) {
            emit failed(
                QStringLiteral("Error: the server's answer is longer than %1 bytes").arg(limit));
            return;
        }
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() == QNetworkReply::NoError && status == 200) {
            done(*body);
            return;
        }
        const QString reason =
            status != 0 ? reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString()
                        : reply->errorString();
        emit failed(QStringLiteral("Error: ") +
                    shortLine(reason.isEmpty() ? QString::number(status) : reason));
    });
}
