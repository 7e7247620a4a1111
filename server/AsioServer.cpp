#include "AsioServer.h"

#include "engine/MessageCodec.h"

#include <set>

namespace tarvilserver {

namespace {
// One buffer for every connection (all run on one thread): what a connection has read is
// in its codec before another connection reads.
constexpr std::size_t kReadSize = 64 << 10;
// How often the server looks whether online stations are to be told of changes made at
// others (NotifyPacer decides).
constexpr std::chrono::milliseconds kNotifyTick{50};
// Stations told of changes in one go (some milliseconds each with a large wave).
constexpr std::size_t kNotifySlice = 16;
}  // namespace

class AsioServer::Connection : public std::enable_shared_from_this<AsioServer::Connection> {
public:
    Connection(AsioServer& server, asio::ip::tcp::socket socket, int id)
        : m_server(server), m_socket(std::move(socket)), m_id(id), m_codec(server.m_codecKey) {}

    void Start() {
        asio::error_code ignored;
        m_socket.non_blocking(true, ignored);
        Read();
    }

    // Queues a frame; Flush starts writing. What is queued meanwhile goes out in one write
    // with it (one wave of pushes reaches a station in one burst, however busy the
    // server is between two writes' completions).
    void Queue(const Frame& frame) { m_queue.push_back(frame); }
    void Flush() {
        if (m_writing.empty() && !m_queue.empty())
            WriteQueued();
    }

    void Shut() {
        m_closed = true;
        asio::error_code ignored;
        m_socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
        m_socket.close(ignored);
    }

private:
    void Read() {
        auto self = shared_from_this();
        // Waits until the socket is readable, then reads into the shared buffer: an idle
        // connection holds no buffer of its own.
        m_socket.async_wait(asio::ip::tcp::socket::wait_read, [this, self](asio::error_code error) {
            if (m_closed)
                return;
            std::vector<unsigned char>& buffer = m_server.m_readBuffer;
            std::size_t count = 0;
            if (!error)
                count = m_socket.read_some(asio::buffer(buffer), error);
            if (error == asio::error::would_block || error == asio::error::try_again) {
                Read();
                return;
            }
            if (error) {
                m_server.Drop(m_id);
                return;
            }
            m_codec.Append(buffer.data(), static_cast<long>(count));
            for (int format; !m_closed && (format = m_codec.Decode()) > 0;)
                if (format == 1) {
                    m_server.Deliver(m_server.m_core.Handle(m_id, m_codec.m_inHeader, m_codec.m_inRows));
                    m_server.m_pacer.MessageHandled(NotifyPacer::Clock::now());
                    // A report lists every key and stamp of the station (some 200 kB); a
                    // thousand stations must not each keep their last one until the next.
                    m_codec.m_inHeader.clear();
                    m_codec.m_inRows.clear();
                    m_codec.m_inRows.shrink_to_fit();
                }
            if (!m_closed) {
                m_codec.ReleaseIdleBuffer();
                Read();
            }
        });
    }

    void WriteQueued() {
        auto self = shared_from_this();
        m_writing.assign(m_queue.begin(), m_queue.end());
        m_queue.clear();
        std::vector<asio::const_buffer> buffers;
        buffers.reserve(m_writing.size());
        for (const Frame& frame : m_writing)
            buffers.push_back(asio::buffer(*frame));
        asio::async_write(m_socket, buffers, [this, self](asio::error_code error, std::size_t) {
            if (m_closed)
                return;
            if (error) {
                m_server.Drop(m_id);
                return;
            }
            m_writing.clear();
            Flush();
        });
    }

    AsioServer& m_server;
    asio::ip::tcp::socket m_socket;
    int m_id;
    MessageCodec m_codec;
    std::vector<Frame> m_queue;    // not yet being written
    std::vector<Frame> m_writing;  // being written, kept alive until done
    bool m_closed = false;
};

AsioServer::AsioServer(asio::io_context& io, SyncServerCore& core, std::ostream& log,
                       const std::string& codecKey)
    : m_io(io), m_core(core), m_log(log), m_codecKey(codecKey), m_acceptor(io), m_notifyTimer(io),
      m_readBuffer(kReadSize) {}

AsioServer::~AsioServer() {
    for (auto& entry : m_connections)
        entry.second->Shut();
}

bool AsioServer::Listen(const std::string& address, int port, std::string& error) {
    asio::error_code ec;
    const asio::ip::address ip = asio::ip::make_address(address, ec);
    if (ec) {
        error = "not an IP address: " + address;
        return false;
    }
    const asio::ip::tcp::endpoint endpoint(ip, static_cast<unsigned short>(port));
    m_acceptor.open(endpoint.protocol(), ec);
    if (!ec)
        m_acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true), ec);
    if (!ec)
        m_acceptor.bind(endpoint, ec);
    if (!ec)
        m_acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        error = "cannot listen on " + address + ":" + std::to_string(port) + ": " + ec.message();
        return false;
    }
    m_log << "listening on " << address << ":" << Port() << std::endl;
    Accept();
    ScheduleNotify();
    return true;
}

int AsioServer::Port() const {
    asio::error_code ec;
    return m_acceptor.local_endpoint(ec).port();
}

void AsioServer::Accept() {
    m_acceptor.async_accept([this](asio::error_code error, asio::ip::tcp::socket socket) {
        if (!m_acceptor.is_open())
            return;
        if (!error) {
            asio::error_code ec;
            const auto remote = socket.remote_endpoint(ec);
            const int id = m_core.Open(ec ? std::string("?") : remote.address().to_string());
            if (id == 0) {
                socket.close(ec);
            } else {
                socket.set_option(asio::ip::tcp::no_delay(true), ec);
                auto connection = std::make_shared<Connection>(*this, std::move(socket), id);
                m_connections[id] = connection;
                connection->Start();
            }
        }
        Accept();
    });
}

void AsioServer::Deliver(const std::vector<Outgoing>& messages) {
    std::set<int> queued;
    for (const Outgoing& message : messages) {
        if (message.frame == nullptr) {
            Drop(message.connection);
            queued.erase(message.connection);
            continue;
        }
        const auto found = m_connections.find(message.connection);
        if (found != m_connections.end()) {
            found->second->Queue(message.frame);
            queued.insert(message.connection);
        }
    }
    for (const int id : queued) {
        const auto found = m_connections.find(id);
        if (found != m_connections.end())
            found->second->Flush();
    }
}

void AsioServer::Drop(int id) {
    const auto found = m_connections.find(id);
    if (found == m_connections.end())
        return;
    found->second->Shut();
    m_connections.erase(found);
    m_core.Close(id);
}

void AsioServer::ScheduleNotify() {
    m_notifyTimer.expires_after(kNotifyTick);
    m_notifyTimer.async_wait([this](asio::error_code error) {
        if (error)
            return;
        const std::size_t awaited = m_core.AwaitedReports();
        const std::size_t unsettled = m_core.UnsettledStations();
        if (!m_notifying &&
            m_pacer.Due(m_core.HasNews(), m_connections.size(), awaited, unsettled, NotifyPacer::Clock::now())) {
            m_log << "news waited " << m_pacer.LastWait().count() << " ms (" << m_connections.size()
                  << " connections, " << awaited << " reports awaited, " << unsettled << " stations unsettled)\n";
            m_notifying = true;
            Notify(0);
        }
        ScheduleNotify();
    });
}

void AsioServer::Notify(int from) {
    // A few stations at a time, each one's frames sent as soon as they are made: what does
    // not fit into its socket at once follows before the next slice, and a station stores
    // its wave while the server makes the others'.
    const int next = m_core.NotifyOnline([this](const std::vector<Outgoing>& messages) { Deliver(messages); }, from,
                                         kNotifySlice);
    if (next == 0) {
        m_notifying = false;
        return;
    }
    asio::post(m_io, [this, next]() { Notify(next); });
}

}  // namespace tarvilserver
