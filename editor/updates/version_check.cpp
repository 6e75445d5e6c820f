#include "version_check.h"

#include <QNetworkReply>
#include <QNetworkRequest>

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

VersionCheck::VersionCheck(QObject* parent) : QObject(parent) {}

void VersionCheck::start(const QUrl& versionFile)
{
    if (versionFile.scheme() != QLatin1String("https")) {
        emit failed(QStringLiteral("Error: the version file must be fetched over HTTPS"));
        return;
    }
    QNetworkRequest request(versionFile);
    request.setSslConfiguration(m_ssl); // certificates are checked as usual
    request.setTransferTimeout(int(std::chrono::milliseconds(Timeout).count()));
    QNetworkReply* reply = m_network.get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() == QNetworkReply::NoError && status == 200) {
            emit answered(QString::fromUtf8(reply->readAll()).trimmed());
            return;
        }
        const QString reason =
            status != 0 ? reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString()
                        : reply->errorString();
        emit failed(QStringLiteral("Error: ") +
                    (reason.isEmpty() ? QString::number(status) : reason));
    });
}
