#include "update_run.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkReply>
#include <QSaveFile>

#include "installer.h"

namespace {
constexpr int TransferTimeoutMs = 60000;
constexpr qint64 ManifestLimit = 4096;
} // namespace

UpdateRun::UpdateRun(UpdaterUi& ui, Settings settings) : m_ui(ui), m_settings(std::move(settings))
{
}

bool UpdateRun::download(const QUrl& url, qint64 limit, QByteArray& body, QString& error)
{
    if (url.scheme() != QLatin1String("https")) {
        error = QStringLiteral("updates are fetched over HTTPS only");
        return false;
    }
    QNetworkRequest request(url);
    request.setSslConfiguration(m_settings.ssl);
    request.setTransferTimeout(TransferTimeoutMs);
    QNetworkReply* reply = m_network.get(request);
    bool tooLarge = false;
    connect(reply, &QNetworkReply::readyRead, reply, [&] {
        body += reply->readAll();
        if (body.size() > limit) {
            tooLarge = true; // stop reading at the size the release states
            reply->abort();
        }
    });
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    if (!tooLarge)
        body += reply->readAll();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    if (tooLarge) {
        error = QStringLiteral("the download is larger than the release (%1 bytes)").arg(limit);
        return false;
    }
    if (reply->error() != QNetworkReply::NoError || status != 200) {
        error =
            status ? QStringLiteral("the server answered %1").arg(status) : reply->errorString();
        return false;
    }
    return true;
}

bool UpdateRun::fail(const QString& reason)
{
    QFile::remove(m_settings.downloadTarget);
    m_ui.message(QStringLiteral("Download failed: ") + reason);
    return false;
}

bool UpdateRun::run()
{
    const QUrl manifestUrl(m_settings.release.toString() + QStringLiteral(".manifest"));
    const QUrl signatureUrl(manifestUrl.toString() + QStringLiteral(".sig"));
    QByteArray manifestText, signature, program;
    QString error;
    if (!download(manifestUrl, ManifestLimit, manifestText, error) ||
        !download(signatureUrl, ManifestLimit, signature, error))
        return fail(error);
    const auto manifest = verifiedManifest(manifestText, signature, m_settings.key, error);
    if (!manifest)
        return fail(error);
    if (!isNewerVersion(manifest->version, m_settings.installedVersion))
        return fail(QStringLiteral("release %1 is not newer than the installed %2")
                        .arg(manifest->version, m_settings.installedVersion));
    if (!download(m_settings.release, manifest->size, program, error))
        return fail(error);
    if (!matchesManifest(program, *manifest, error))
        return fail(error);

    QSaveFile file(m_settings.downloadTarget);
    if (!file.open(QIODevice::WriteOnly) || file.write(program) != program.size() || !file.commit())
        return fail(file.errorString());

    m_ui.message(QStringLiteral("Update downloaded! Click OK to install."));
    const InstallResult result =
        installRelease(m_settings.downloadTarget, m_settings.programFile, m_settings.start);
    if (result.targetWasMissing)
        m_ui.message(QStringLiteral("File not found"));
    if (!result.installed) {
        m_ui.message(QStringLiteral("Installation failed: ") + result.error);
        return false;
    }
    return true;
}
