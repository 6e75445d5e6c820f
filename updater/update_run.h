#pragma once

#include "release_check.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QSslConfiguration>
#include <QUrl>

#include <functional>

// What the updater tells the user; a message returns once it was read.
class UpdaterUi
{
public:
    virtual ~UpdaterUi() = default;
    virtual void message(const QString& text) = 0;
};

// One update: fetch the signed manifest and the release, check them, and
// install the release in place of the editor.
class UpdateRun : public QObject
{
    Q_OBJECT

public:
    struct Settings
    {
        QUrl release; // the program file on the server
        PublicKey key{};
        QString installedVersion;
        QString downloadTarget;
        QString programFile;
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        std::function<bool(const QString&)> start;
    };

    UpdateRun(UpdaterUi& ui, Settings settings);

    // True once the new editor runs.
    bool run();

private:
    bool download(const QUrl& url, qint64 limit, QByteArray& body, QString& error);
    bool fail(const QString& reason);

    UpdaterUi& m_ui;
    Settings m_settings;
    QNetworkAccessManager m_network;
};
