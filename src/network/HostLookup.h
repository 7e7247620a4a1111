// Resolution of the server's host name to an IPv4 address. Resolving a name can wait
// for name servers for seconds, so the program never does it on the thread of its
// windows: ResolveIpv4Async answers on a thread of its own.
#pragma once

#include <functional>
#include <string>

namespace hostlookup {

// The address in dotted form when the text already is one ("127.0.0.1"), else empty.
std::string NumericIpv4(const std::string& host);

// The first IPv4 address of the host in dotted form, empty when the name does not
// resolve. May block.
std::string ResolveIpv4(const std::string& host);

// Resolves on a new detached thread and calls `done` there with the result.
void ResolveIpv4Async(const std::string& host, std::function<void(const std::string& address)> done);

}  // namespace hostlookup
