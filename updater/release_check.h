#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

// A release is genuine when the maker signed its manifest: the manifest
// names the release's version, size and SHA-256, and an Ed25519 detached
// signature of the manifest travels beside it.
struct ReleaseManifest
{
    QString version;
    qint64 size = 0;
    QByteArray sha256; // 32 bytes
};

using PublicKey = std::array<unsigned char, 32>;

// The maker's public key from its 64 hex digits.
std::optional<PublicKey> publicKeyFromHex(const QString& hex);
// The manifest, if its signature is the maker's and its fields are whole.
std::optional<ReleaseManifest> verifiedManifest(const QByteArray& manifest,
                                                const QByteArray& signature, const PublicKey& key,
                                                QString& error);
// True when `version` (digits and points) is newer than `installed`.
bool isNewerVersion(const QString& version, const QString& installed);
// The downloaded file against the manifest.
bool matchesManifest(const QByteArray& file, const ReleaseManifest& manifest, QString& error);
