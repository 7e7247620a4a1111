#include "network/HostLookup.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <thread>

namespace hostlookup {

namespace {
std::string Dotted(const in_addr& address) {
    char text[INET_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET, &address, text, sizeof text) == nullptr)
        return {};
    return text;
}
}  // namespace

std::string NumericIpv4(const std::string& host) {
    in_addr address{};
    if (host.find('\0') != std::string::npos || inet_pton(AF_INET, host.c_str(), &address) != 1)
        return {};
    return Dotted(address);
}

std::string ResolveIpv4(const std::string& host) {
    if (host.empty() || host.find('\0') != std::string::npos)
        return {};
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
        return {};
    std::string address;
    for (const addrinfo* entry = found; entry != nullptr && address.empty(); entry = entry->ai_next) {
        if (entry->ai_family == AF_INET && entry->ai_addr != nullptr)
            address = Dotted(reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr);
    }
    freeaddrinfo(found);
    return address;
}

void ResolveIpv4Async(const std::string& host, std::function<void(const std::string& address)> done) {
    std::thread([host, done = std::move(done)] { done(ResolveIpv4(host)); }).detach();
}

}  // namespace hostlookup
