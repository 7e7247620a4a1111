// The server's sockets: accepts stations on one TCP address, takes frames out of what
// each sends, hands the messages to the core and writes its answers. Everything runs
// on one thread in Asio's event loop; a slow or silent station holds up nobody.
#pragma once

#include "NotifyPacer.h"
#include "SyncServerCore.h"

#include <asio.hpp>

#include <map>
#include <memory>
#include <ostream>
#include <string>

namespace tarvilserver {

class AsioServer {
public:
    AsioServer(asio::io_context& io, SyncServerCore& core, std::ostream& log, const std::string& codecKey);
    ~AsioServer();

    // Starts listening; false with `error` when the address cannot be used. Port 0 asks
    // for any free port (see Port()).
    bool Listen(const std::string& address, int port, std::string& error);
    int Port() const;

private:
    class Connection;
    void Accept();
    void Deliver(const std::vector<Outgoing>& messages);
    void Drop(int id);
    void ScheduleNotify();
    void Notify(int from);  // tells the stations online of changes, a slice at a time

    asio::io_context& m_io;
    SyncServerCore& m_core;
    std::ostream& m_log;
    std::string m_codecKey;
    asio::ip::tcp::acceptor m_acceptor;
    asio::steady_timer m_notifyTimer;
    NotifyPacer m_pacer;
    bool m_notifying = false;  // a notice is under way
    std::map<int, std::shared_ptr<Connection>> m_connections;
    std::vector<unsigned char> m_readBuffer;  // see Connection::Read
};

}  // namespace tarvilserver
