/*
 * Creates a throwaway self-signed certificate and key for a test TLS server by running the openssl
 * command twice: once to make the files and once to read back the certificate's SHA-256
 * fingerprint.
 */
#pragma once

#include <QDir>
#include <QProcess>
#include <QString>

#include <optional>

// A self-signed certificate for 127.0.0.1 made by openssl, and the SHA-256
// fingerprint openssl gives for it ("AB:CD:...").
struct TestCertificate {
    QString certificate;
    QString key;
    QString fingerprint;
};

inline std::optional<TestCertificate> MakeCertificate(const QDir& dir, const QString& name, QString* why)
{
    // The files are name.pem and name.key in dir; the fingerprint is filled in only after the
    // second run succeeds.
    TestCertificate made{dir.filePath(name + QStringLiteral(".pem")), dir.filePath(name + QStringLiteral(".key")), {}};
    QProcess p;
    // Error output is merged into standard output, so readAll in the failure texts includes
    // openssl's own messages.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
             QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
             QStringLiteral("-keyout"), made.key, QStringLiteral("-out"), made.certificate, QStringLiteral("-days"),
             QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
             QStringLiteral("subjectAltName=IP:127.0.0.1")});
    // A run that takes over 30 s or exits nonzero fails; why must point at a string to receive the
    // reason.
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        *why = QStringLiteral("openssl could not make a certificate: ") + p.errorString() + QString::fromUtf8(p.readAll());
        return std::nullopt;
    }
    p.start(QStringLiteral("openssl"), {QStringLiteral("x509"), QStringLiteral("-in"), made.certificate,
                                        QStringLiteral("-noout"), QStringLiteral("-fingerprint"), QStringLiteral("-sha256")});
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        *why = QString::fromUtf8(p.readAll());
        return std::nullopt;
    }
    // Only the text after the first '=' of the output is kept, giving the colon-separated form.
    made.fingerprint = QString::fromUtf8(p.readAll()).section(u'=', 1).trimmed();
    return made;
}
