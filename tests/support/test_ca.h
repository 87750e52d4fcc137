#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace pagrove::test {

struct IssuedCertificate {
    QString certificate;  // PEM files
    QString key;
};

// A certificate authority of the test's own, made with the openssl command, and the server
// certificates it issues. Every file lives in a temporary folder of its own.
class TestCertificateAuthority {
public:
    explicit TestCertificateAuthority(const QString& name);

    bool isValid() const { return m_error.isEmpty(); }
    QString errorText() const { return m_error; }
    QString certificateFile() const;  // what a trust store holds to trust this authority

    // altNames as for subjectAltName, e.g. "IP:127.0.0.1,DNS:localhost".
    IssuedCertificate issue(const QString& name, const QString& altNames, bool expired = false);
    // Signed by its own key, by no authority.
    IssuedCertificate selfSigned(const QString& name, const QString& altNames);

private:
    bool openssl(const QStringList& arguments);
    QString file(const QString& name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    QString m_error;
};

}  // namespace pagrove::test
