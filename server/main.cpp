// tarvil-server: the synchronisation server of a training centre's stations.
//
//   tarvil-server --config FILE                         run the server
//   tarvil-server add-station NAME --config FILE [--password-file FILE]
//   tarvil-server journal --config FILE --date YYYY-MM-DD [--station NAME]
//                 [--html FILE | --csv FILE]
#include "AsioServer.h"
#include "CentralJournal.h"
#include "LineLog.h"
#include "ServerConfig.h"
#include "SqliteSyncStore.h"
#include "SyncServerCore.h"

#include "BuildKeys.h"

#include <sodium.h>
#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <string>

namespace {

// Prints the three forms of the command line to standard error and returns 2, the exit status of
// every malformed invocation.
int Usage() {
    std::cerr << "usage: tarvil-server --config FILE\n"
                 "       tarvil-server add-station NAME --config FILE [--password-file FILE]\n"
                 "       tarvil-server journal --config FILE --date YYYY-MM-DD [--station NAME]"
                 " [--html FILE | --csv FILE]\n";
    return 2;
}

// "--name value" pairs after the positional arguments; false for anything else.
bool ReadOptions(int argc, char** argv, int first, std::map<std::string, std::string>& options) {
    // Tokens are taken in pairs from `first` on, so "--date 2024-01-01 --station A" gives {"date":
    // "2024-01-01", "station": "A"}. A repeated name keeps its last value, and a name left without
    // a value fails the whole parse.
    for (int i = first; i < argc; i += 2) {
        const std::string name = argv[i];
        // rfind at position 0 is a prefix test: "config" or "-c" without the double dash is
        // refused.
        if (name.rfind("--", 0) != 0 || i + 1 >= argc)
            return false;
        options[name.substr(2)] = argv[i + 1];
    }
    return true;
}

// Echo is switched off only while the one line is read, so a typed password does not show. The
// newline is written afterwards because the Enter key was not echoed either.
std::string ReadHidden(const char* prompt) {
    std::cerr << prompt << std::flush;
    termios saved{};
    // When standard input is no terminal (a pipe or a file), tcgetattr fails and the line is read
    // with the settings untouched.
    const bool terminal = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string line;
    std::getline(std::cin, line);
    if (terminal)
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    std::cerr << "\n";
    return line;
}

// 18 random bytes give exactly 24 URL-safe base64 characters with no padding (18 × 8 / 6). The
// buffer size from the macro also counts the terminating NUL.
std::string GeneratePassword() {
    unsigned char random[18];
    randombytes_buf(random, sizeof random);
    char text[sodium_base64_ENCODED_LEN(sizeof random, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
    sodium_bin2base64(text, sizeof text, random, sizeof random, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    return text;
}

// The password comes from the file if one is named, otherwise from a prompt if standard input is a
// terminal. When neither gives one, a random password is made.
int AddStation(const std::string& name, const std::map<std::string, std::string>& options) {
    const auto config = options.find("config");
    if (config == options.end())
        return Usage();
    std::string password;
    bool generated = false;
    const auto file = options.find("password-file");
    if (file != options.end()) {
        std::ifstream in(file->second);
        // Only the first line of the file counts, and an empty first line is treated as no
        // password at all.
        if (!in || !std::getline(in, password) || password.empty()) {
            std::cerr << "tarvil-server: no password in " << file->second << "\n";
            return 1;
        }
    } else if (isatty(STDIN_FILENO)) {
        password = ReadHidden("Password of the station (empty: generate one): ");
        // Confirmation is asked only for a typed password; an empty answer leads to a generated
        // one instead.
        if (!password.empty() && ReadHidden("The same password again: ") != password) {
            std::cerr << "tarvil-server: the passwords differ\n";
            return 1;
        }
    }
    if (password.empty()) {
        password = GeneratePassword();
        generated = true;
    }
    std::string error;
    if (!tarvilserver::AddStation(config->second, name, password, error)) {
        std::cerr << "tarvil-server: " << error << "\n";
        return 1;
    }
    std::cerr << "station \"" << name << "\" added to " << config->second << "\n";
    // Only a generated password is shown, and it goes to standard output while every other message
    // of this command goes to standard error.
    if (generated)
        std::cout << "Password of station \"" << name << "\": " << password << "\n";
    return 0;
}

// The configuration file and the store in its data folder; null (reported) when either
// cannot be opened.
std::unique_ptr<tarvilserver::SqliteSyncStore> OpenStore(const std::string& configFile,
                                                         tarvilserver::ServerConfig& settings) {
    std::string error;
    if (!tarvilserver::LoadConfig(configFile, settings, error)) {
        std::cerr << "tarvil-server: " << error << "\n";
        return nullptr;
    }
    auto store = std::make_unique<tarvilserver::SqliteSyncStore>(settings.dataFolder);
    if (!store->IsOpen()) {
        std::cerr << "tarvil-server: " << store->Error() << "\n";
        return nullptr;
    }
    return store;
}

int Journal(const std::map<std::string, std::string>& options) {
    const auto config = options.find("config");
    const auto date = options.find("date");
    // Naming both --html and --csv is refused; naming neither selects the text format with an
    // empty output name.
    if (config == options.end() || date == options.end() || (options.count("html") && options.count("csv")))
        return Usage();
    tarvilserver::ServerConfig settings;
    std::unique_ptr<tarvilserver::SqliteSyncStore> store = OpenStore(config->second, settings);
    if (store == nullptr)
        return 1;
    tarvilserver::JournalRequest request;
    request.date = date->second;
    if (options.count("station"))
        request.station = options.at("station");
    request.format = options.count("html") ? tarvilserver::JournalFormat::Html
                     : options.count("csv") ? tarvilserver::JournalFormat::Csv
                                            : tarvilserver::JournalFormat::Text;
    const std::string output = options.count("html") ? options.at("html")
                               : options.count("csv") ? options.at("csv")
                                                      : std::string();
    std::string error;
    if (!tarvilserver::WriteJournal(*store, request, output, error)) {
        std::cerr << "tarvil-server: " << error << "\n";
        return 1;
    }
    return 0;
}

int Run(const std::map<std::string, std::string>& options) {
    const auto config = options.find("config");
    // Running the server accepts --config and nothing else, so any extra option also leads to the
    // usage text.
    if (config == options.end() || options.size() != 1)
        return Usage();
    tarvilserver::ServerConfig settings;
    std::unique_ptr<tarvilserver::SqliteSyncStore> opened = OpenStore(config->second, settings);
    if (opened == nullptr)
        return 1;
    tarvilserver::SqliteSyncStore& store = *opened;
    store.RemoveStrayDocuments();
    std::cerr << "tarvil-server: data in " << settings.dataFolder << ", " << settings.stations.size()
              << " stations allowed\n";
    tarvilserver::LineLog lines(STDERR_FILENO);
    std::ostream log(&lines);
    // The core keeps references to `store` and `log`, which are declared before it and so are
    // destroyed after it. Its destructor, which saves the links of the stations online, therefore
    // still finds the store open.
    tarvilserver::SyncServerCore core(store, settings.stations, log, buildkeys::kCodecKey);
    asio::io_context io;
    tarvilserver::AsioServer server(io, core, log, buildkeys::kCodecKey);
    std::string error;
    if (!server.Listen(settings.listen, settings.port, error)) {
        std::cerr << "tarvil-server: " << error << "\n";
        return 1;
    }
    asio::signal_set signals(io, SIGINT, SIGTERM);
    // SIGINT or SIGTERM stops the io_context, so run() returns. The locals are then destroyed in
    // reverse order: the server first, then the core, then the log and the store.
    signals.async_wait([&io](asio::error_code, int) { io.stop(); });
    io.run();
    std::cerr << "tarvil-server: stopped\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // libsodium must be initialised before randombytes_buf in GeneratePassword or any other of its
    // calls is used.
    if (sodium_init() < 0) {
        std::cerr << "tarvil-server: libsodium cannot start\n";
        return 1;
    }
    std::map<std::string, std::string> options;
    // With no arguments at all, the command is empty and ReadOptions reads nothing. Run then
    // receives no --config and prints the usage text.
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "add-station") {
        if (argc < 3 || !ReadOptions(argc, argv, 3, options))
            return Usage();
        // argv[2] is the station's name, and the options start after it at index 3.
        return AddStation(argv[2], options);
    }
    if (command == "journal") {
        if (!ReadOptions(argc, argv, 2, options))
            return Usage();
        return Journal(options);
    }
    if (!ReadOptions(argc, argv, 1, options))
        return Usage();
    return Run(options);
}
