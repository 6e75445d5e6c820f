#pragma once

#include "release_check.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

// Asks the download server once per start for the newest editor version.
// The request runs in the background, bounded in time and size, so start-up
// never waits for the network. A build that carries release keys reads the
// signed release manifest instead of the plain version file: a server can
// then neither invent a release nor, once the manifest has expired, keep
// claiming that there is none.
class VersionCheck : public QObject
{
    Q_OBJECT

public:
    static constexpr auto Timeout = std::chrono::seconds(5);
    // Far more than a version number or a manifest needs.
    static constexpr qint64 VersionFileLimit = 256;
    // The longest piece of a server's text that a message shows.
    static constexpr qsizetype ShownTextLimit = 40;

    // True when `server` names a newer release than `current`, number by
    // number as the updater compares (version_order.h); nothing when either
    // is no version. `current` is the running program's whole version, so a
    // patch release below it is never offered.
    static std::optional<bool> isNewer(const QString& current, const QString& server);
    // major.minor of an application version such as 1.8.0, as the Info menu shows it.
    static QString currentVersion(const QString& applicationVersion);
    // The first line of a server's text, cut to a length a message can show.
    static QString shortLine(const QString& text);

    explicit VersionCheck(QObject* parent = nullptr);

    void setSslConfiguration(const QSslConfiguration& configuration) { m_ssl = configuration; }
    // Keys and target of the signed manifest; empty: the version file is read.
    void setReleaseTrust(const ReleaseTrust& trust) { m_trust = trust; }

    void start(const QUrl& versionFile, const QUrl& releaseManifest);

signals:
    // The server's version text (status 200), or the signed manifest's version.
    void answered(const QString& newestVersion);
    // Why there is no answer, ready to be shown.
    void failed(const QString& message);

private:
    // GETs `url` and hands its body on, or emits failed().
    void fetch(const QUrl& url, qint64 limit, std::function<void(const QByteArray&)> done);
    void checkManifest(const QByteArray& manifest, const QByteArray& signature);

    QNetworkAccessManager m_network;
    QSslConfiguration m_ssl = QSslConfiguration::defaultConfiguration();
    ReleaseTrust m_trust;
};
