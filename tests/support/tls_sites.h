#pragma once

#include <map>
#include <memory>

#include <QString>
#include <QStringList>

#include "tests/support/nginx_server.h"
#include "tests/support/test_ca.h"

namespace pagrove::test {

// One folder served by nginx on loopback over plain http and, once for each kind of
// certificate, over https: "good", "wrong host", "expired" and "self-signed" from an authority
// the test makes, "unknown CA" from a stranger authority; "h2" is "good" offering HTTP/2 too. Every server redirects
// between them: /to-https (302) and /to-https-301 to https://127.0.0.1:<port><path>, /to-http (301) to
// http://127.0.0.1:<port><path>, port and path given as query arguments.
class TlsSites {
public:
    // extraConfig goes into every server block besides the redirects.
    TlsSites(const QString& folder, const QStringList& kinds, const QString& extraConfig = QString());

    bool isValid() const { return m_error.isEmpty(); }
    QString errorText() const { return m_error; }

    // What a trust store holds to trust the test's authority, or the stranger one.
    QString authorityFile() const { return m_ca.certificateFile(); }
    QString strangerAuthorityFile() const { return m_strangerCa.certificateFile(); }

    // "https://127.0.0.1:<port>" of the server with that kind of certificate.
    QString tls(const QString& kind) const { return m_tls.at(kind)->baseUrl(); }
    const NginxServer& plain() const { return *m_plain; }
    QString accessLog(const QString& kind) const { return m_tls.at(kind)->accessLog(); }
    // An address on the plain server that redirects to path on the server of that kind.
    QString toHttps(const QString& kind, const QString& path, const QString& how = QStringLiteral("/to-https")) const;

private:
    IssuedCertificate certificate(const QString& kind);

    TestCertificateAuthority m_ca{QStringLiteral("Pagrove Test CA")};
    TestCertificateAuthority m_strangerCa{QStringLiteral("Stranger CA")};
    std::unique_ptr<NginxServer> m_plain;
    std::map<QString, std::unique_ptr<NginxServer>> m_tls;  // by kind of certificate
    QString m_error;
};

}  // namespace pagrove::test
