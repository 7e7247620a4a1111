/*
 * Reads and rewrites the server's line-based configuration. LoadConfig starts from the defaults,
 * trims each line and skips blank lines and "#" comments. It splits the rest at the first "=" and
 * fills in the known settings, failing on the first line it does not accept. It then requires a
 * data folder and makes a relative one absolute. AddStation checks the name, loads the whole file
 * as a check, hashes the password, and writes the file back with that station's lines replaced or
 * a new line appended.
 */
#include "ServerConfig.h"

#include "access/PasswordHash.h"
#include "engine/FileIo.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace tarvilserver {

namespace {

std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

bool IsValidUtf8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = text[i];
        // The lead byte gives the number of continuation bytes: 0xxxxxxx none, 110xxxxx one,
        // 1110xxxx two, 11110xxx three. Any other lead byte, such as a stray 10xxxxxx, fails.
        const int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
        // A sequence whose last byte would lie at or past the end of the text fails.
        if (extra < 0 || i + extra >= text.size())
            return false;
        for (int k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 0x2)
                return false;
        i += extra + 1;
    }
    return true;
}

// Splits "name = value"; false for a line that is not of that form.
bool SplitSetting(const std::string& line, std::string& name, std::string& value) {
    // Splitting at the first "=" lets a value itself contain "="; an empty value is allowed, only
    // the name must be non-empty.
    const auto equals = line.find('=');
    if (equals == std::string::npos)
        return false;
    name = Trim(line.substr(0, equals));
    value = Trim(line.substr(equals + 1));
    return !name.empty();
}

// The station line "HASH NAME"; false when it is not of that form.
bool ParseStation(const std::string& value, StationAccount& account) {
    // Splits at the first space, so the name may contain spaces: "HASH Room 2" gives the name
    // "Room 2".
    const auto space = value.find(' ');
    if (space == std::string::npos)
        return false;
    account.passwordHash = value.substr(0, space);
    account.name = value.substr(space + 1);
    return password::IsHashed(account.passwordHash) && IsValidStationName(account.name);
}

}  // namespace

bool IsValidStationName(const std::string& name) {
    // The limit counts bytes, not characters, and the end-space test works on bytes too.
    if (name.empty() || name.size() > 255 || !IsValidUtf8(name) || name.front() == ' ' || name.back() == ' ')
        return false;
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
    return true;
}

bool LoadConfig(const std::string& path, ServerConfig& config, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    // Reset first so that stations from an earlier load do not accumulate. On failure, config is
    // left partly filled.
    config = ServerConfig();
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        const std::string trimmed = Trim(line);
        if (trimmed.empty() || trimmed[0] == '#')
            continue;
        std::string name, value;
        const std::string where = path + ":" + std::to_string(number) + ": ";
        if (!SplitSetting(trimmed, name, value)) {
            error = where + "expected name = value";
            return false;
        }
        if (name == "listen") {
            config.listen = value;
        } else if (name == "port") {
            char* end = nullptr;
            const long port = std::strtol(value.c_str(), &end, 10);
            // strtol must consume the whole value, so "77x" is refused. An empty value is caught
            // explicitly, "-1" fails the range test, and an overflowing number returns LONG_MAX,
            // which also fails it.
            if (value.empty() || *end != '\0' || port < 0 || port > 65535) {
                error = where + "port must be a number from 0 (any free port) to 65535";
                return false;
            }
            config.port = int(port);
        } else if (name == "data") {
            config.dataFolder = value;
        } else if (name == "station") {
            StationAccount account;
            if (!ParseStation(value, account)) {
                error = where + "expected station = ARGON2ID-STRING NAME";
                return false;
            }
            // Each valid station line becomes one account, in file order; nothing here merges
            // lines that carry the same name.
            config.stations.push_back(account);
        } else {
            error = where + "unknown setting " + name;
            return false;
        }
    }
    if (config.dataFolder.empty()) {
        error = path + ": no data folder (data = FOLDER)";
        return false;
    }
    const std::filesystem::path data(config.dataFolder);
    // Resolved against the folder of the configuration file, not the working directory: "data =
    // store" in /etc/tarvil/server.conf gives /etc/tarvil/store.
    if (data.is_relative())
        config.dataFolder = (std::filesystem::absolute(path).parent_path() / data).lexically_normal().string();
    return true;
}

bool AddStation(const std::string& path, const std::string& name, const std::string& password,
                std::string& error) {
    if (!IsValidStationName(name)) {
        error = "a station name is 1 to 255 bytes of UTF-8 without control characters "
                "or spaces at its ends";
        return false;
    }
    ServerConfig check;
    // Loading first means a file that would not load is never rewritten, and its own error message
    // is passed on.
    if (!LoadConfig(path, check, error))
        return false;
    const std::string hash = password::Hash(password);
    if (hash.empty()) {
        error = "cannot hash the password";
        return false;
    }
    // The file is read again as raw lines so comments and layout survive; a line is trimmed only
    // to match it.
    std::ifstream in(path);
    std::string content, line;
    bool replaced = false;
    while (std::getline(in, line)) {
        std::string setting, value;
        StationAccount account;
        // Every valid station line with this name gets the new hash, so duplicate lines all change
        // together.
        if (SplitSetting(Trim(line), setting, value) && setting == "station" && ParseStation(value, account) &&
            account.name == name) {
            line = "station = " + hash + " " + name;
            replaced = true;
        }
        // Each line is rewritten with "\n", so a file without a final newline gains one, and a
        // "\r" left by getline stays at the line's end.
        content += line + "\n";
    }
    if (!replaced)
        content += "station = " + hash + " " + name + "\n";
    return fileio::WriteFileAtomically(path, fileio::Bytes(content.begin(), content.end()), error);
}

}  // namespace tarvilserver
