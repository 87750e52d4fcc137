// GETs one address into a file through HttpClient, with progress events attached as the
// main window attaches them, and prints the bytes received and the seconds taken.
#include <chrono>
#include <cstdio>

#include <QCoreApplication>
#include <QFile>

#include "engine/common/error.h"
#include "engine/net/curl_global.h"
#include "engine/net/http_client.h"

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <address> <output file>\n", argv[0]);
        return 2;
    }
    try {
        pagrove::CurlGlobal curl;
        pagrove::HttpClient client;
        client.setHttpsEnabled(QString::fromLocal8Bit(argv[1]).startsWith(QStringLiteral("https:")));
        qint64 max = 0;
        qint64 taken = 0;
        client.workBegins = [&](qint64 announced) { max = announced; };
        client.workAdvanced = [&](qint64 count) { taken = count; };
        QFile output(QString::fromLocal8Bit(argv[2]));
        if (!output.open(QIODevice::WriteOnly)) throw pagrove::Error(output.errorString());
        const auto start = std::chrono::steady_clock::now();
        client.get(QString::fromLocal8Bit(argv[1]), output);
        output.close();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        std::printf("%lld of %lld bytes in %.3f s\n", taken, max, elapsed.count());
    } catch (const pagrove::Error& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
