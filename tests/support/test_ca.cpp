/*
 * Drives the openssl command line to make a throwaway certificate authority in a temporary folder,
 * then signs server certificates with it. The constructor writes the configuration, an empty index
 * and a serial file before it makes the authority's key and certificate, and issue() finds them
 * all again through that configuration. The first failure stays in m_error and turns later openssl
 * calls into no-ops, so a caller may run several steps and look at isValid() once at the end.
 */
#include "tests/support/test_ca.h"

#include <QFile>
#include <QProcess>

namespace pagrove::test {

namespace {

// The openssl configuration that the commands below share. Making the authority takes ca_ext by
// default, while the other two extension sections are asked for by name. Section dn is empty
// because the subject comes from -subj. With copy_extensions = copy the alternative names pass
// from the request into the certificate; without it an issued certificate would carry none. With
// unique_subject = no the same name can be issued more than once.
const char kConfig[] = R"([ req ]
distinguished_name = dn
x509_extensions = ca_ext
[ dn ]
[ ca_ext ]
basicConstraints = critical,CA:TRUE
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid:always
[ self_ext ]
basicConstraints = CA:FALSE
keyUsage = critical,digitalSignature
extendedKeyUsage = serverAuth
subjectKeyIdentifier = hash
[ server_ext ]
basicConstraints = CA:FALSE
keyUsage = critical,digitalSignature
extendedKeyUsage = serverAuth
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[ ca ]
default_ca = test_ca
[ test_ca ]
dir = @DIR@
database = $dir/index.txt
new_certs_dir = $dir
serial = $dir/serial
certificate = $dir/ca.crt
private_key = $dir/ca.key
default_md = sha256
policy = any_name
unique_subject = no
copy_extensions = copy
[ any_name ]
commonName = supplied
)";

// An empty text counts as success and leaves an empty file, which is how index.txt has to start.
bool writeText(const QString& path, const QByteArray& text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

}  // namespace

TestCertificateAuthority::TestCertificateAuthority(const QString& name) {
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    QByteArray config(kConfig);
    // The ca command then finds its database, serial and key by full path, whatever folder the
    // test runs in.
    config.replace("@DIR@", m_dir.path().toUtf8());
    // openssl ca needs both the index and the serial file to exist. The serial is hexadecimal and
    // counts up: the first certificate gets 1000, the next 1001.
    if (!writeText(file(QStringLiteral("ca.cnf")), config) || !writeText(file(QStringLiteral("index.txt")), {}) ||
        !writeText(file(QStringLiteral("serial")), "1000\n")) {
        m_error = QStringLiteral("cannot write the authority's files in %1").arg(m_dir.path());
        return;
    }
    // With -x509 one command makes both the key and the self-signed certificate. The key is left
    // unencrypted by -nodes, so nothing asks for a passphrase. The two file names must match those
    // in the configuration. The result needs no check here, since m_error keeps a failure.
    openssl({QStringLiteral("req"), QStringLiteral("-config"), file(QStringLiteral("ca.cnf")), QStringLiteral("-x509"),
             QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
             QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
             file(QStringLiteral("ca.key")), QStringLiteral("-out"), file(QStringLiteral("ca.crt")),
             QStringLiteral("-subj"), QStringLiteral("/CN=%1").arg(name), QStringLiteral("-days"),
             QStringLiteral("30")});
}

QString TestCertificateAuthority::certificateFile() const { return file(QStringLiteral("ca.crt")); }

// Works in two steps: a new key with a signing request, then the authority's signature on it. The
// name is also the stem of the files, so a second call with the same name replaces the first pair,
// and "ca" belongs to the authority itself.
IssuedCertificate TestCertificateAuthority::issue(const QString& name, const QString& altNames, bool expired) {
    // Both paths are filled in before anything runs and are returned after a failure too, so only
    // isValid() tells whether the files are there.
    IssuedCertificate issued{file(name + QStringLiteral(".crt")), file(name + QStringLiteral(".key"))};
    const QString request = file(name + QStringLiteral(".csr"));
    if (!openssl({QStringLiteral("req"), QStringLiteral("-config"), file(QStringLiteral("ca.cnf")),
                  QStringLiteral("-new"), QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                  QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                  issued.key, QStringLiteral("-out"), request, QStringLiteral("-subj"),
                  QStringLiteral("/CN=%1").arg(name), QStringLiteral("-addext"),
                  QStringLiteral("subjectAltName=%1").arg(altNames)}))
        return issued;
    // Without -batch the command would ask for confirmation and wait for an answer. -notext keeps
    // the readable dump out of the file, leaving the PEM block.
    QStringList signing{QStringLiteral("ca"),
                        QStringLiteral("-batch"),
                        QStringLiteral("-config"),
                        file(QStringLiteral("ca.cnf")),
                        QStringLiteral("-extensions"),
                        QStringLiteral("server_ext"),
                        QStringLiteral("-notext"),
                        QStringLiteral("-in"),
                        request,
                        QStringLiteral("-out"),
                        issued.certificate};
    // An expired certificate gets a start and an end that both lie in the past; any other is valid
    // for 30 days from now.
    if (expired)
        signing << QStringLiteral("-startdate") << QStringLiteral("20200101000000Z") << QStringLiteral("-enddate")
                << QStringLiteral("20200201000000Z");
    else
        signing << QStringLiteral("-days") << QStringLiteral("30");
    openssl(signing);
    return issued;
}

// Borrows only the authority's configuration file, not its key or index. Naming self_ext matters:
// the default section for -x509 would mark the certificate as an authority.
IssuedCertificate TestCertificateAuthority::selfSigned(const QString& name, const QString& altNames) {
    IssuedCertificate issued{file(name + QStringLiteral(".crt")), file(name + QStringLiteral(".key"))};
    openssl({QStringLiteral("req"),
             QStringLiteral("-config"),
             file(QStringLiteral("ca.cnf")),
             QStringLiteral("-x509"),
             QStringLiteral("-extensions"),
             QStringLiteral("self_ext"),
             QStringLiteral("-newkey"),
             QStringLiteral("ec"),
             QStringLiteral("-pkeyopt"),
             QStringLiteral("ec_paramgen_curve:prime256v1"),
             QStringLiteral("-nodes"),
             QStringLiteral("-keyout"),
             issued.key,
             QStringLiteral("-out"),
             issued.certificate,
             QStringLiteral("-subj"),
             QStringLiteral("/CN=%1").arg(name),
             QStringLiteral("-addext"),
             QStringLiteral("subjectAltName=%1").arg(altNames),
             QStringLiteral("-days"),
             QStringLiteral("30")});
    return issued;
}

bool TestCertificateAuthority::openssl(const QStringList& arguments) {
    if (!m_error.isEmpty()) return false;
    QProcess process;
    // openssl explains failures on standard error; merged, that text ends up in m_error through
    // readAll().
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    // The wait also fails when openssl cannot be started or runs longer than 30 seconds. The exit
    // code means something only after a normal exit, hence the order of the checks.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        m_error = QStringLiteral("openssl %1 failed: %2 %3")
                      .arg(arguments.value(0), process.errorString(), QString::fromUtf8(process.readAll()));
        return false;
    }
    return true;
}

}  // namespace pagrove::test
