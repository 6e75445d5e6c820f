/*
 * Carries one update from server to installed program, with each step working only on what the
 * step before it accepted. The run fetches the manifest and its signature, verifies them, compares
 * versions, and only then downloads the release and matches it against the manifest. The bytes
 * then wait in the staging folder while the user reads a message, and are read back and matched
 * again before installation. Downloads block their caller on a local event loop, and errors travel
 * up as text until they are shown through the UI. The version record is read before the release
 * download and written only after a successful installation.
 */
#include "update_run.h"

#include "installer.h"
#include "staging.h"
#include "version_order.h"
#include "whole_file.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QTimer>

namespace {
// Limits silence, not total time: a server that keeps trickling bytes never trips it, so
// download() runs its own timer for the whole transfer.
constexpr int IdleTimeoutMs = 60000;
} // namespace

// The UI is held by reference and must outlive this object.
UpdateRun::UpdateRun(UpdaterUi& ui, Settings settings) : m_ui(ui), m_settings(std::move(settings))
{
}

// Appends to `body`, so the caller passes it in empty. A body of exactly `limit` bytes is
// accepted. On false, `error` is set and `body` may hold a partial transfer.
bool UpdateRun::download(const QUrl& url, qint64 limit, std::chrono::milliseconds deadline,
                         bool showProgress, QByteArray& body, QString& error)
{
    if (url.scheme() != QLatin1String("https")) {
        error = QStringLiteral("updates are fetched over HTTPS only");
        return false;
    }
    QNetworkRequest request(url);
    request.setSslConfiguration(m_settings.ssl);
    request.setTransferTimeout(IdleTimeoutMs);
    QNetworkReply* reply = m_network.get(request);
    enum class Stop { No, TooLarge, TooSlow, Cancelled } stop = Stop::No;
    // The first reason wins: abort() ends the reply and can set off further signals, which must
    // not replace the cause reported below.
    auto stopWith = [&](Stop why) {
        if (stop == Stop::No)
            stop = why;
        reply->abort();
    };
    connect(reply, &QNetworkReply::readyRead, reply, [&] {
        // Asks for one byte past the limit so that an excess shows without being buffered whole.
        // With a limit of 100 and 60 bytes held, it reads at most 41; reaching 101 stops the
        // transfer.
        body += reply->read(limit + 1 - body.size());
        if (body.size() > limit)
            stopWith(Stop::TooLarge); // stop reading at the size the release states
        else if (showProgress)
            m_ui.progress(body.size(), limit);
        // Polled only when data arrives, so a cancel during a stall takes effect with the next
        // bytes or when a timeout ends the transfer.
        if (m_ui.cancelled())
            stopWith(Stop::Cancelled);
    });
    QTimer overall;
    overall.setSingleShot(true);
    connect(&overall, &QTimer::timeout, reply, [&] { stopWith(Stop::TooSlow); });
    overall.start(deadline);
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // If the reply has already finished, its signal is past and nothing would be left to quit the
    // loop.
    if (!reply->isFinished())
        loop.exec();
    // Collects what arrived after the last readyRead. This can also cross the limit, hence the
    // second size check below.
    if (stop == Stop::No)
        body += reply->read(limit + 1 - body.size());
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Deletion waits for an event loop, so the reply can still be queried in the rest of this
    // function.
    reply->deleteLater();
    switch (stop) {
    case Stop::TooLarge:
        error = QStringLiteral("the download is larger than the release (%1 bytes)").arg(limit);
        return false;
    case Stop::TooSlow:
        error = QStringLiteral("the server did not deliver %1 within %2 s")
                    .arg(url.fileName())
                    .arg(std::chrono::duration_cast<std::chrono::seconds>(deadline).count());
        return false;
    case Stop::Cancelled: error = QStringLiteral("the download was cancelled"); return false;
    case Stop::No: break;
    }
    if (body.size() > limit) {
        error = QStringLiteral("the download is larger than the release (%1 bytes)").arg(limit);
        return false;
    }
    // Any status but 200 fails, even another success code such as 204. Status is 0 when no HTTP
    // answer came, and the reply's own error text is used then.
    if (reply->error() != QNetworkReply::NoError || status != 200) {
        // A transfer that broke off after a 200 is the connection's fault, not the answer's.
        error = status && status != 200 ? QStringLiteral("the server answered %1").arg(status)
                                        : reply->errorString();
        return false;
    }
    return true;
}

bool UpdateRun::fail(const QString& reason)
{
    if (m_staged)
        QFile::remove(m_settings.downloadTarget);
    m_ui.message(QStringLiteral("Download failed: ") + reason);
    return false;
}

// An empty result means there is no usable record. The text is not checked to be a version here;
// remember() does that itself.
QString UpdateRun::highestInstalled(const QString& record)
{
    // Only the user's own word counts: a record another user could write (or
    // replace with a pipe that never answers) is not read.
    const auto text = Staging::readPrivateFile(record, 64);
    return text ? QString::fromLatin1(*text).trimmed() : QString();
}

// The record only ever rises: with 1.10 noted, installing 1.9 or 1.10 again leaves it untouched.
// An empty record path turns the note off and counts as success.
QString UpdateRun::remember(const QString& version)
{
    // A record that is missing or holds no version is written anew.
    const QString record = m_settings.versionRecord;
    const QString highest = highestInstalled(record);
    if (record.isEmpty() || (isVersion(highest) && !isNewerVersion(version, highest)))
        return {};
    QString error = Staging::makePrivateFolder(QFileInfo(record).absolutePath());
    if (!error.isEmpty())
        return error;
    // Whatever is there and is no record of the user's goes first (a link is
    // removed, never followed), so the new one is a file of the user's alone.
    if ((QFileInfo::exists(record) || QFileInfo(record).isSymLink()) &&
        !Staging::isOwnRegularFile(record) && !QFile::remove(record))
        return QStringLiteral("%1 is in the way").arg(QDir::toNativeSeparators(record));
    if (!WholeFile::write(record, version.toLatin1() + '\n', &error,
                          QFile::ReadOwner | QFile::WriteOwner))
        return QStringLiteral("%1 could not be written: %2")
            .arg(QDir::toNativeSeparators(record), error);
    return {};
}

bool UpdateRun::run()
{
    // Comes before any network traffic, so an unfit folder ends the run without a download.
    QString error = Staging::prepareFolder(QFileInfo(m_settings.downloadTarget).absolutePath());
    if (!error.isEmpty())
        return fail(error);
    const QUrl manifestUrl(m_settings.release.toString() + QStringLiteral(".manifest"));
    const QUrl signatureUrl(manifestUrl.toString() + QStringLiteral(".sig"));
    QByteArray manifestText, signature, program;
    // Each of the two downloads has its own deadline, so together they may take twice
    // ManifestDeadline.
    if (!download(manifestUrl, MaxManifestSize, ManifestDeadline, false, manifestText, error) ||
        !download(signatureUrl, MaxManifestSize, ManifestDeadline, false, signature, error))
        return fail(error);
    const auto manifest = verifiedManifest(manifestText, signature, m_settings.trust,
                                           QDateTime::currentDateTimeUtc(), error);
    if (!manifest)
        return fail(error);
    if (!isNewerVersion(manifest->version, m_settings.installedVersion))
        return fail(QStringLiteral("release %1 is not newer than the installed %2")
                        .arg(manifest->version, m_settings.installedVersion));
    // A release replaces only the editor: the record keeps an older signed
    // release out after the editor was updated past it.
    const QString highest = highestInstalled(m_settings.versionRecord);
    // Only a strictly higher record refuses. With 1.10 recorded and 1.9 installed, release 1.10
    // may be installed again, but 1.9.5 may not.
    if (!highest.isEmpty() && isNewerVersion(highest, manifest->version))
        return fail(QStringLiteral("release %1 is older than %2, installed before")
                        .arg(manifest->version, highest));
    // The size from the verified manifest serves as both the byte limit and the progress total.
    if (!download(m_settings.release, manifest->size, m_settings.downloadDeadline, true, program,
                  error))
        return fail(error);
    if (!matchesManifest(program, *manifest, error))
        return fail(error);
    if (!Staging::writeNewFile(m_settings.downloadTarget, program, error))
        return fail(error);
    m_staged = true;

    // The staged file lies on disk for as long as the user takes to answer, which is why install()
    // reads and checks it anew.
    m_ui.message(QStringLiteral("Update downloaded! Click OK to install."));
    return install(*manifest);
}

bool UpdateRun::install(const ReleaseManifest& manifest)
{
    // What is installed is what is checked now, after the user's answer.
    QString error;
    const auto staged = Staging::readOwnFile(m_settings.downloadTarget, manifest.size, error);
    // Removed before the result is judged, so no outcome below leaves it behind; the bytes needed
    // are already in memory.
    QFile::remove(m_settings.downloadTarget);
    if (!staged || !matchesManifest(*staged, manifest, error)) {
        m_ui.message(QStringLiteral("Installation failed: the downloaded file changed after it "
                                    "was checked (%1); nothing was installed")
                         .arg(error));
        return false;
    }
    // Only a notice: the installation is attempted all the same.
    if (!QFileInfo::exists(m_settings.programFile))
        m_ui.message(QStringLiteral("File not found"));
    // Passes the bytes just checked, not the staging path, so nothing can change between check and
    // installation.
    const InstallResult result = installRelease(*staged, m_settings.programFile, m_settings.start);
    if (!result.installed) {
        m_ui.message(QStringLiteral("Installation failed: ") + result.error);
        return false;
    }
    // Noted only after success; otherwise a failed installation would bar releases older than one
    // that never ran. A failed note is reported, but the update still counts as done.
    const QString unnoted = remember(manifest.version);
    if (!unnoted.isEmpty())
        m_ui.message(RecordNotWrittenText.arg(manifest.version, unnoted));
    return true;
}
