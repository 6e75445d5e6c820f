#pragma once

#include <QNetworkAccessManager>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

// Asks the download server once per start for the newest editor version.
// The request runs in the background, bounded in time, so start-up never
// waits for the network.
class VersionCheck : public QObject
{
    Q_OBJECT

public:
    static constexpr auto Timeout = std::chrono::seconds(5);

    // The comparison value: the version without its points, as a number
    // (1.8 gives 18, 1.10 gives 110). Nothing for a text that is not digits and points.
    static std::optional<quint64> comparisonValue(const QString& version);
    // True when `server` names a newer release than `current`; nothing when either is no version.
    static std::optional<bool> isNewer(const QString& current, const QString& server);
    // major.minor of an application version such as 1.8.0.
    static QString currentVersion(const QString& applicationVersion);

    explicit VersionCheck(QObject* parent = nullptr);

    void setSslConfiguration(const QSslConfiguration& configuration) { m_ssl = configuration; }
    void start(const QUrl& versionFile);

signals:
    // The server's version text (status 200).
    void answered(const QString& newestVersion);
    // Why there is no answer, ready to be shown.
    void failed(const QString& message);

private:
    QNetworkAccessManager m_network;
    QSslConfiguration m_ssl = QSslConfiguration::defaultConfiguration();
};
