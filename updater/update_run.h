#pragma once

#include "release_check.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QSslConfiguration>
#include <QUrl>

#include <chrono>
#include <functional>

// What the updater tells the user; a message returns once it was read.
class UpdaterUi
{
public:
    virtual ~UpdaterUi() = default;
    virtual void message(const QString& text) = 0;
    // How far the release's download is; `total` is its signed size.
    virtual void progress(qint64 received, qint64 total) { (void)received, (void)total; }
    // True once the user asked to stop the download.
    virtual bool cancelled() const { return false; }
};

// One update: fetch the signed manifest and the release, check them, stage
// the release in a folder only the user can write, and install exactly the
// checked bytes in place of the editor.
class UpdateRun : public QObject
{
    Q_OBJECT

public:
    static constexpr auto ManifestDeadline = std::chrono::seconds(30);
    static inline const QString RecordNotWrittenText =
        QStringLiteral("The new editor %1 is installed, but the updater could not note it "
                       "(%2): until it can, it will not refuse a release older than this one.");

    struct Settings
    {
        QUrl release; // the program file on the server
        ReleaseTrust trust;
        QString installedVersion;
        QString versionRecord; // remembers the highest version ever installed
        QString downloadTarget;
        QString programFile;
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        // The whole download of the release, however slowly the server sends it.
        std::chrono::milliseconds downloadDeadline = std::chrono::minutes(10);
        std::function<bool(const QString&)> start;
    };

    UpdateRun(UpdaterUi& ui, Settings settings);

    // True once the new editor runs.
    bool run();

    // The highest version installed so far, as `record` remembers it.
    static QString highestInstalled(const QString& record);

private:
    bool download(const QUrl& url, qint64 limit, std::chrono::milliseconds deadline,
                  bool showProgress, QByteArray& body, QString& error);
    bool fail(const QString& reason);
    bool install(const ReleaseManifest& manifest);
    // Notes `version` as installed when it is the highest yet; the error, or
    // nothing once it is noted.
    QString remember(const QString& version);

    UpdaterUi& m_ui;
    Settings m_settings;
    QNetworkAccessManager m_network;
    bool m_staged = false;
};
