/*
 * Opens the wake pipe, then a listening TCP socket on the loopback address. Each descriptor goes
 * into its owning member before the next step that can fail, so an exception halfway through the
 * constructor still closes those already open.
 */
#include "tests/support/loopback_listener.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pagrove::test {

LoopbackListener::LoopbackListener(const char* owner) {
    const auto fail = [owner](const char* what) {
        const std::string message = std::string(owner) + ": " + what + ": " + std::strerror(errno);
        throw std::runtime_error(message);
    };
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) fail("pipe");
    m_wakeRead.value = pipeEnds[0];
    m_wakeWrite.value = pipeEnds[1];
    m_socket.value = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_socket.value < 0) fail("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(m_socket.value, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) fail("bind");
    if (::listen(m_socket.value, 16) != 0) fail("listen");
    // The port was left at 0 for the system to choose, so the real one is known only after asking
    // the bound socket.
    socklen_t length = sizeof address;
    if (::getsockname(m_socket.value, reinterpret_cast<sockaddr*>(&address), &length) != 0) fail("getsockname");
    m_port = ntohs(address.sin_port);
}

LoopbackListener::Descriptor::~Descriptor() {
    // -1 stands for a descriptor that was not opened.
    if (value >= 0) ::close(value);
}

void LoopbackListener::wake(char command) {
    // Only an interrupted write is tried again; any other failure is ignored.
    while (::write(m_wakeWrite.value, &command, 1) < 0 && errno == EINTR) {
    }
}

QString LoopbackListener::url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}

}  // namespace pagrove::test
