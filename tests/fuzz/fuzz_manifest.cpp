// A release manifest and its signature as the updater downloads them. Half
// of the inputs come signed with the test key, so that the fields behind a
// good signature are fuzzed too; a tampered copy must never pass.

#include "fuzz_support.h"

#include "release_check.h"

#include <sodium.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static PublicKey publicKey;
    static unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    static const bool ready = [] {
        if (sodium_init() < 0)
            return false;
        unsigned char seed[crypto_sign_SEEDBYTES] = {42};
        crypto_sign_seed_keypair(publicKey.data(), secretKey, seed);
        return true;
    }();
    if (!ready || size == 0)
        return 0;

    const bool sign = data[0] & 1;
    const QByteArray manifest = bytesOf(data + 1, size - 1);
    QByteArray signature(crypto_sign_BYTES, '\0');
    if (sign) {
        crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(manifest.constData()),
                             std::uint64_t(manifest.size()), secretKey);
    } else {
        signature = manifest.left(crypto_sign_BYTES);
    }
    QString error;
    const ReleaseTrust trust{{publicKey}, releaseTarget("KORVO_Editor", "Fuzz")};
    const QDateTime now(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    const auto release = verifiedManifest(manifest, signature, trust, now, error);
    if (release) {
        if (!sign)
            __builtin_trap(); // only the key's signature passes
        isNewerVersion(release->version, QStringLiteral("1.8"));
        matchesManifest(manifest, *release, error);
        QByteArray tampered = manifest;
        tampered[tampered.size() / 2] = char(tampered[tampered.size() / 2] ^ 1);
        if (verifiedManifest(tampered, signature, trust, now, error))
            __builtin_trap();
    }
    publicKeysFromText(textOf(data, size));
    return 0;
}
