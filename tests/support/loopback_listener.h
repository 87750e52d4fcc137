#pragma once

#include <QString>

namespace pagrove::test {

// A listening TCP socket on 127.0.0.1 at a port the system chooses, and a pipe through
// which another thread wakes the one that polls it. Errors throw std::runtime_error
// naming the owner ("script server: bind: ...").
class LoopbackListener {
public:
    explicit LoopbackListener(const char* owner);
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    int socket() const { return m_socket.value; }
    // Readable once wake() has written to it.
    int wakeSocket() const { return m_wakeRead.value; }
    void wake(char command);

    quint16 port() const { return m_port; }
    // "http://127.0.0.1:<port><path>"
    QString url(const QString& path) const;

private:
    struct Descriptor {
        Descriptor() = default;
        Descriptor(const Descriptor&) = delete;
        Descriptor& operator=(const Descriptor&) = delete;
        ~Descriptor();
        int value = -1;
    };

    Descriptor m_socket;
    Descriptor m_wakeRead;
    Descriptor m_wakeWrite;
    quint16 m_port = 0;
};

}  // namespace pagrove::test
