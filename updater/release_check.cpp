#include "release_check.h"

#include <QCryptographicHash>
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

std::optional<ReleaseManifest> verifiedManifest(const QByteArray& manifest,
                                                const QByteArray& signature, const PublicKey& key,
                                                QString& error)
{
    if (sodium_init() < 0) {
        error = QStringLiteral("the signature check could not start");
        return std::nullopt;
    }
    if (signature.size() != crypto_sign_BYTES ||
        crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                    reinterpret_cast<const unsigned char*>(manifest.constData()),
                                    quint64(manifest.size()), key.data()) != 0) {
        error = QStringLiteral("the release is not signed by the maker");
        return std::nullopt;
    }
    ReleaseManifest m;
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
    }
    if (m.version.isEmpty() || m.size <= 0 || m.sha256.size() != 32) {
        error = QStringLiteral("the release manifest is incomplete");
        return std::nullopt;
    }
    return m;
}

bool isNewerVersion(const QString& version, const QString& installed)
{
    const QStringList a = version.split(QLatin1Char('.')), b = installed.split(QLatin1Char('.'));
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        const int x = a.value(i).toInt(), y = b.value(i).toInt();
        if (x != y)
            return x > y;
    }
    return false;
}

bool matchesManifest(const QByteArray& file, const ReleaseManifest& manifest, QString& error)
{
    if (file.size() != manifest.size) {
        error = QStringLiteral("the file has %1 bytes, the release %2")
                    .arg(file.size())
                    .arg(manifest.size);
        return false;
    }
    if (QCryptographicHash::hash(file, QCryptographicHash::Sha256) != manifest.sha256) {
        error = QStringLiteral("the file is not the signed release (its SHA-256 differs)");
        return false;
    }
    return true;
}
