// The server's configuration file: one "name = value" per line, "#" starts a comment.
//
//   listen = 127.0.0.1          address to listen on
//   port = 7707                 TCP port (the supplied stations' default; 0: any free one)
//   data = /var/lib/tarvil      data folder (relative paths: from the file's folder)
//   station = $argon2id$... NAME    one line per allowed station: the Argon2id string of
//                                   its password, a space, then its "auth_name"
#pragma once

#include "SyncServerCore.h"

#include <string>
#include <vector>

namespace tarvilserver {

struct ServerConfig {
    std::string listen = "127.0.0.1";
    int port = 7707;
    std::string dataFolder;
    std::vector<StationAccount> stations;
};

// Reads the file; false with `error` naming the line for anything it does not accept.
bool LoadConfig(const std::string& path, ServerConfig& config, std::string& error);

// A station name as stations send it: UTF-8 without control characters, 1 to 255 bytes,
// no leading or trailing space.
bool IsValidStationName(const std::string& name);

// Adds the station with the hash of `password`, or gives an existing one the new
// password, and rewrites the file in place (written beside, then renamed); the file's
// other lines are kept as they are.
bool AddStation(const std::string& path, const std::string& name, const std::string& password,
                std::string& error);

}  // namespace tarvilserver
