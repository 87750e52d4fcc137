/*
 * Starts one nginx per requested kind of certificate and then one for plain http, all over the
 * same folder and with the same redirects. The constructor stops at the first failure and leaves
 * its text in m_error, so the servers may be used only once isValid() holds. Each certificate
 * comes from one of two authorities, which have separate temporary folders.
 */
#include "tests/support/tls_sites.h"

namespace pagrove::test {
namespace {

// nginx fills $arg_port and $arg_path from the query: /to-http?port=8080&path=/a.html redirects to
// /a.html on port 8080. The "=" makes each location match that exact path only.
const char kRedirects[] =
    "location = /to-https { return 302 https://127.0.0.1:$arg_port$arg_path; }\n"
    "location = /to-https-301 { return 301 https://127.0.0.1:$arg_port$arg_path; }\n"
    "location = /to-http { return 301 http://127.0.0.1:$arg_port$arg_path; }\n";

}  // namespace

TlsSites::TlsSites(const QString& folder, const QStringList& kinds, const QString& extraConfig) {
    const QString config = QString::fromLatin1(kRedirects) + extraConfig;
    for (const QString& kind : kinds) {
        NginxOptions options;
        options.extraConfig = config;
        const IssuedCertificate issued = certificate(kind);
        options.certificate = issued.certificate;
        options.certificateKey = issued.key;
        options.http2 = kind == QStringLiteral("h2");
        // Leaves the loop rather than the constructor, so that an authority's own error text is
        // still copied to m_error below. An unknown kind has already set m_error in certificate().
        if (!m_ca.isValid() || !m_strangerCa.isValid() || !m_error.isEmpty()) break;
        auto server = std::make_unique<NginxServer>(folder, options);
        if (!server->isRunning()) {
            m_error = kind + QStringLiteral(": ") + server->errorText();
            return;
        }
        m_tls[kind] = std::move(server);
    }
    if (!m_ca.isValid()) m_error = m_ca.errorText();
    if (!m_strangerCa.isValid()) m_error = m_strangerCa.errorText();
    if (!m_error.isEmpty()) return;
    // Started last, so m_plain is null after any earlier failure.
    m_plain = std::make_unique<NginxServer>(folder, config);
    if (!m_plain->isRunning()) m_error = m_plain->errorText();
}

// The names differ from kind to kind because they also name the files in the authority's folder; a
// shared name would overwrite another kind's key.
IssuedCertificate TlsSites::certificate(const QString& kind) {
    const QString loopback = QStringLiteral("IP:127.0.0.1,DNS:localhost");
    if (kind == QStringLiteral("good")) return m_ca.issue(QStringLiteral("good"), loopback);
    if (kind == QStringLiteral("h2")) return m_ca.issue(QStringLiteral("h2"), loopback);
    if (kind == QStringLiteral("wrong host"))
        return m_ca.issue(QStringLiteral("elsewhere"), QStringLiteral("DNS:elsewhere.test"));
    if (kind == QStringLiteral("expired")) return m_ca.issue(QStringLiteral("expired"), loopback, true);
    if (kind == QStringLiteral("unknown CA")) return m_strangerCa.issue(QStringLiteral("stranger"), loopback);
    if (kind == QStringLiteral("self-signed")) return m_ca.selfSigned(QStringLiteral("self"), loopback);
    m_error = QStringLiteral("no certificate of the kind ") + kind;
    return {};
}

// A kind that was not asked for in the constructor makes at() throw. The path enters the query as
// it stands, so an "&" in it would end the argument there.
QString TlsSites::toHttps(const QString& kind, const QString& path, const QString& how) const {
    return m_plain->baseUrl() + how + QStringLiteral("?port=%1&path=%2").arg(m_tls.at(kind)->port()).arg(path);
}

}  // namespace pagrove::test
