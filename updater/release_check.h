#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

// A release is genuine when the maker signed its manifest: the manifest
// names the release's version, size and SHA-256, the program and platform it
// is for, and the time after which it may no longer be trusted. An Ed25519
// detached signature of the manifest travels beside it.
struct ReleaseManifest
{
    QString version;
    qint64 size = 0;
    QByteArray sha256; // 32 bytes
    QString target;    // program and platform, e.g. KORVO_Editor/Linux-x86_64
    QDateTime expires; // UTC
};

using PublicKey = std::array<unsigned char, 32>;

// A manifest and its signature are a few lines; nothing longer is read.
constexpr qint64 MaxManifestSize = 4096;

// What a manifest must satisfy: signed by one of the keys (a new key is
// shipped beside the old one before the old one retires), made for this
// target, and not expired.
struct ReleaseTrust
{
    QList<PublicKey> keys;
    QString target;

    bool isEmpty() const { return keys.isEmpty(); }
};

// The maker's public key from its 64 hex digits.
std::optional<PublicKey> publicKeyFromHex(const QString& hex);
// Keys of 64 hex digits each, separated by blanks, commas or semicolons;
// nothing if one of them is not a key.
std::optional<QList<PublicKey>> publicKeysFromText(const QString& text);
// The program and platform this build installs, as a manifest names them.
QString releaseTarget(const QString& program, const QString& platform);
// The keys and target this build was made with; no keys when it carries none
// (or a key list that does not read), and then nothing is ever trusted.
ReleaseTrust builtInTrust();

// The manifest, if it is signed by a trusted key, whole, for this target and
// not expired at `now`.
std::optional<ReleaseManifest> verifiedManifest(const QByteArray& manifest,
                                                const QByteArray& signature,
                                                const ReleaseTrust& trust, const QDateTime& now,
                                                QString& error);
// True when `version` is newer than `installed` in the order of version_order.h;
// false when either is no version.
bool isNewerVersion(const QString& version, const QString& installed);
// The downloaded file against the manifest.
bool matchesManifest(const QByteArray& file, const ReleaseManifest& manifest, QString& error);
