/*
 * Decides whether a downloaded release may be accepted. The key functions turn hex text into the
 * trusted key list, and verifiedManifest uses that list to check the signature before it reads any
 * field. The manifest it returns is what matchesManifest then holds the downloaded file against,
 * so the two belong in that order. isNewerVersion stands apart and compares version texts alone.
 */
#include "release_check.h"

#include "version_order.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QStringList>

#include <sodium.h>

std::optional<PublicKey> publicKeyFromHex(const QString& hex)
{
    const QByteArray bytes = QByteArray::fromHex(hex.toLatin1());
    if (hex.size() != 64 || bytes.size() != 32)
        return std::nullopt;
    PublicKey key{};
    std::copy(bytes.cbegin(), bytes.cend(), key.begin());
    return key;
}

std::optional<QList<PublicKey>> publicKeysFromText(const QString& text)
{
    QList<PublicKey> keys;
    static const QRegularExpression separators(QStringLiteral("[\\s,;]+"));
    // Skipping empty parts lets the text begin or end with a separator. An empty text gives an
    // empty list, not a failure.
    for (const QString& hex : text.split(separators, Qt::SkipEmptyParts)) {
        const auto key = publicKeyFromHex(hex);
        if (!key)
            return std::nullopt;
        keys.append(*key);
    }
    return keys;
}

QString releaseTarget(const QString& program, const QString& platform)
{
    return program + QLatin1Char('/') + platform;
}

ReleaseTrust builtInTrust()
{
    return {
        publicKeysFromText(QStringLiteral(KORVO_UPDATE_PUBLIC_KEYS)).value_or(QList<PublicKey>()),
        releaseTarget(QStringLiteral("KORVO_Editor"), QStringLiteral(KORVO_RELEASE_PLATFORM))};
}

namespace {

bool signedByOneOf(const QByteArray& manifest, const QByteArray& signature,
                   const QList<PublicKey>& keys)
{
    // The verify call takes no signature length and reads crypto_sign_BYTES bytes, so a shorter
    // signature would be read past its end.
    if (signature.size() != crypto_sign_BYTES)
        return false;
    // With no keys the loop does not run and the signature is refused.
    for (const PublicKey& key : keys) {
        if (crypto_sign_verify_detached(
                reinterpret_cast<const unsigned char*>(signature.constData()),
                reinterpret_cast<const unsigned char*>(manifest.constData()),
                quint64(manifest.size()), key.data()) == 0)
            return true;
    }
    return false;
}

} // namespace

std::optional<ReleaseManifest> verifiedManifest(const QByteArray& manifest,
                                                const QByteArray& signature,
                                                const ReleaseTrust& trust, const QDateTime& now,
                                                QString& error)
{
    // sodium_init returns 1 when it has already run, so repeated calls pass; a negative value
    // alone means failure.
    if (sodium_init() < 0) {
        error = QStringLiteral("the signature check could not start");
        return std::nullopt;
    }
    if (!signedByOneOf(manifest, signature, trust.keys)) {
        error = QStringLiteral("the release is not signed by the maker");
        return std::nullopt;
    }
    ReleaseManifest m;
    // Each line is cut at its first '=' and both halves are trimmed: "size = 2048" gives the name
    // "size" and the value "2048". Lines without '=' and unknown names are skipped, and a repeated
    // name overwrites the earlier value.
    for (const QByteArray& line : manifest.split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq < 0)
            continue;
        const QByteArray name = line.left(eq).trimmed(), value = line.mid(eq + 1).trimmed();
        if (name == "version")
            m.version = QString::fromLatin1(value);
        else if (name == "size")
            m.size = value.toLongLong();
        else if (name == "sha256")
            m.sha256 = QByteArray::fromHex(value);
        else if (name == "target")
            m.target = QString::fromLatin1(value);
        else if (name == "expires")
            m.expires = QDateTime::fromString(QString::fromLatin1(value), Qt::ISODate);
    }
    // A missing size keeps its default of 0 and an unreadable one converts to 0, so one test
    // refuses both.
    if (m.version.isEmpty() || m.size <= 0 || m.sha256.size() != 32 || m.target.isEmpty() ||
        !m.expires.isValid()) {
        error = QStringLiteral("the release manifest is incomplete");
        return std::nullopt;
    }
    // Signed for another program or platform: never installed as this one.
    if (m.target != trust.target) {
        error = QStringLiteral("the release is for %1, not for %2").arg(m.target, trust.target);
        return std::nullopt;
    }
    // An old manifest replayed by a server that withholds newer releases.
    if (m.expires <= now) {
        error = QStringLiteral("the release information expired on %1")
                    .arg(m.expires.toUTC().toString(Qt::ISODate));
        return std::nullopt;
    }
    return m;
}

bool isNewerVersion(const QString& version, const QString& installed)
{
    // A comparison without a result counts as 0, the same as equal versions, so it does not pass
    // as newer.
    return compareVersions(version, installed).value_or(0) > 0;
}

bool matchesManifest(const QByteArray& file, const ReleaseManifest& manifest, QString& error)
{
    // The size goes first because it is cheap: a cut-off download is reported with both byte
    // counts and is not hashed.
    if (file.size() != manifest.size) {
        error = QStringLiteral("the file has %1 bytes, the release %2")
                    .arg(file.size())
                    .arg(manifest.size);
        return false;
    }
    // Both sides are the raw 32 bytes, so the case of the hex digits in the manifest does not
    // matter.
    if (QCryptographicHash::hash(file, QCryptographicHash::Sha256) != manifest.sha256) {
        error = QStringLiteral("the file is not the signed release (its SHA-256 differs)");
        return false;
    }
    return true;
}
