#pragma once

#include "release_check.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

// A maker's key made for the test, and releases signed with it by
// scripts/sign-release, as the maker publishes them.
class ReleaseSigner
{
public:
    // The target the tests' releases are made for.
    static QString target() { return releaseTarget("KORVO_Editor", "Test-x86_64"); }
    static QDateTime inDays(int days) { return QDateTime::currentDateTimeUtc().addDays(days); }

    ReleaseSigner()
    {
        QProcess keygen;
        keygen.start(SIGN_RELEASE, {"new-key", m_dir.filePath("maker.pem")});
        keygen.waitForFinished();
        key = publicKeyFromHex(QString::fromLatin1(keygen.readAll().trimmed())).value();
    }

    // The manifest and its signature for `program`.
    struct Signed
    {
        QByteArray manifest, signature;
    };
    Signed sign(const QByteArray& program, const QString& version,
                const QString& releaseFor = target(), const QDateTime& expires = inDays(30)) const
    {
        const QString path = m_dir.filePath("release");
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(program);
        file.close();
        QProcess::execute(SIGN_RELEASE, {"sign", m_dir.filePath("maker.pem"), path, version,
                                         releaseFor, expires.toString(Qt::ISODate)});
        return {read(path + ".manifest"), read(path + ".manifest.sig")};
    }

    PublicKey key{};

private:
    static QByteArray read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
};
