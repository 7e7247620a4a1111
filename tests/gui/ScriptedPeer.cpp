/*
 * Plays the server side of the link on loopback. It listens on a local port, accepts one client
 * inside Poll without blocking, and decodes the client's bytes with a codec built on the shared
 * key into m_received. Frames are encoded with the same codec. They are sent either on the calling
 * thread, which pumps GUI events while the socket is full so the program can read, or from a
 * background thread that FinishSending joins. WaitUntil alternates Poll with event pumping until a
 * condition holds. The destructor joins the sender before it closes the sockets.
 */
#include "ScriptedPeer.h"

#include "BuildKeys.h"
#include "TestEnvironment.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

// A message with no "target" header yields an empty string.
std::string PeerMessage::Target() const {
    const auto found = header.find("target");
    return found == header.end() ? std::string() : found->second;
}

ScriptedPeer::ScriptedPeer() : m_codec(buildkeys::kCodecKey) {
    Listen();
}

ScriptedPeer::~ScriptedPeer() {
    FinishSending();
    DropClient();
    StopListening();
}

void ScriptedPeer::Listen() {
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(m_port));
    ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
    // The port is read back from the socket, because the kernel may have chosen it at bind time.
    m_port = ntohs(address.sin_port);
    ::listen(m_listener, 4);
    ::fcntl(m_listener, F_SETFL, O_NONBLOCK);
}

void ScriptedPeer::StopListening() {
    if (m_listener >= 0)
        ::close(m_listener);
    m_listener = -1;
}

void ScriptedPeer::DropClient() {
    if (m_client >= 0)
        ::close(m_client);
    m_client = -1;
}

void ScriptedPeer::Poll() {
    if (m_client < 0 && m_listener >= 0) {
        // The listener is non-blocking, so with no pending connection this returns -1 and a later
        // Poll retries.
        m_client = ::accept(m_listener, nullptr, nullptr);
        if (m_client >= 0)
            ::fcntl(m_client, F_SETFL, O_NONBLOCK);
    }
    if (m_client < 0)
        return;
    unsigned char buffer[65536];
    // Drains all available bytes; the loop ends on 0 (closed) or -1 (nothing more on the
    // non-blocking socket).
    for (ssize_t n; (n = ::recv(m_client, buffer, sizeof buffer, 0)) > 0;)
        m_codec.Append(buffer, n);
    // Decode is called while it reports a complete message; a partial frame stays buffered for the
    // next Poll.
    while (m_codec.Decode() == 1)
        m_received.push_back(PeerMessage{m_codec.m_inHeader, m_codec.m_inRows});
}

std::vector<unsigned char> ScriptedPeer::Frame(const Row& header, const Rows& rows) const {
    return m_codec.Encode(header, rows);
}

void ScriptedPeer::SendMessage(const Row& header, const Rows& rows) {
    SendBytes(Frame(header, rows));
}

void ScriptedPeer::SendBytes(const std::vector<unsigned char>& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of
        // SIGPIPE.
        const ssize_t n = ::send(m_client, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0)
            sent += std::size_t(n);
        else
            testenv::PumpEvents(5);  // let the client read
    }
}

void ScriptedPeer::SendInBackground(std::vector<unsigned char> bytes) {
    // Joining any earlier sender first keeps two threads from writing at once and keeps the
    // streams in order.
    FinishSending();
    const int client = m_client;
    m_sender = std::thread([client, bytes = std::move(bytes)] {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            pollfd ready{client, POLLOUT, 0};
            ::poll(&ready, 1, 100);
            const ssize_t n = ::send(client, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n > 0)
                sent += std::size_t(n);
            else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                return;
        }
    });
}

void ScriptedPeer::FinishSending() {
    if (m_sender.joinable())
        m_sender.join();
}

bool WaitUntil(ScriptedPeer& peer, const std::function<bool()>& condition, int milliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
        peer.Poll();
        if (condition())
            return true;
        testenv::PumpEvents(10);
    }
    // One last Poll after the deadline, so a message that arrived at the very end still counts.
    peer.Poll();
    return condition();
}
