/*
 * Runs the server binary as a child process for tests, inside a fresh temporary folder that holds
 * its config, data folder, logs and captured output, all removed again by the destructor. The
 * constructor writes a config with a placeholder port. Run and AddStation invoke one-off commands
 * through the shell against that config. Start rewrites the port line to 0, forks and execs the
 * server with stderr appended to server.log, and polls that log for the port the server reports;
 * Stop signals and reaps that child.
 */
#include "ServerProcess.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {
// Wraps text in single quotes for the shell and turns each embedded quote into '\'' (close,
// escaped quote, reopen), so a'b becomes 'a'\''b'.
std::string Quote(const std::string& text) {
    std::string out = "'";
    for (const char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}
}  // namespace

ServerProcess::ServerProcess() {
    std::string root = (std::filesystem::temp_directory_path() / "tarvil-server-test-XXXXXX").string();
    // mkdtemp rewrites the trailing XXXXXX in place through the writable buffer; m_folder is set
    // only when it succeeds.
    if (::mkdtemp(root.data()) != nullptr)
        m_folder = root;
    m_config = m_folder + "/server.conf";
    m_data = m_folder + "/data";
    std::ofstream(m_config) << "# test server\nlisten = 127.0.0.1\nport = 1\ndata = data\n";
}

ServerProcess::~ServerProcess() {
    Stop();
    std::error_code ec;
    std::filesystem::remove_all(m_folder, ec);
}

int ServerProcess::Run(const std::string& arguments, std::string* output) const {
    const std::string out = m_folder + "/run.out";
    const std::string command = std::string(TARVIL_SERVER) + " " + arguments + " --config " + Quote(m_config) +
                                " >" + Quote(out) + " 2>>" + Quote(m_folder + "/commands.log");
    const int status = std::system(command.c_str());
    if (output != nullptr) {
        std::ifstream in(out);
        std::stringstream text;
        text << in.rdbuf();
        *output = text.str();
    }
    // A child ended by a signal, rather than by exiting, is reported as -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool ServerProcess::AddStation(const std::string& name, const std::string& password) {
    const std::string file = m_folder + "/password";
    std::ofstream(file) << password << "\n";
    return Run("add-station " + Quote(name) + " --password-file " + Quote(file)) == 0;
}

bool ServerProcess::Start() {
    // Port 0: the system picks a free one, which the log names.
    std::string config;
    {
        std::ifstream in(m_config);
        std::stringstream text;
        text << in.rdbuf();
        config = text.str();
    }
    const auto port = config.find("port = ");
    // Replaces everything from "port = " up to the end of that line, which relies on the
    // constructor having written such a line.
    config.replace(port, config.find('\n', port) - port, "port = 0");
    std::ofstream(m_config) << config;
    // Removed so that the wait below cannot read a port from an earlier run's log.
    std::filesystem::remove(m_folder + "/server.log");
    m_pid = ::fork();
    if (m_pid == 0) {
        const std::string log = m_folder + "/server.log";
        std::freopen(log.c_str(), "a", stderr);
        ::execl(TARVIL_SERVER, TARVIL_SERVER, "--config", m_config.c_str(), static_cast<char*>(nullptr));
        // Reached only if execl fails; _Exit leaves the child without running the copied
        // destructors or atexit handlers.
        std::_Exit(127);
    }
    // Polls up to 200 times at 25 ms each, so it gives up after about five seconds.
    for (int i = 0; i < 200; ++i) {
        const std::string log = Log();
        const auto found = log.find("listening on 127.0.0.1:");
        // Waits for the newline as well, so a half-written number is never parsed; 23 is the
        // length of the searched prefix.
        if (found != std::string::npos && log.find('\n', found) != std::string::npos) {
            m_port = std::atoi(log.c_str() + found + 23);
            return m_port > 0;
        }
        int status = 0;
        // A server that has already exited will never log a port, and clearing m_pid makes Stop do
        // nothing.
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

void ServerProcess::Stop() {
    // Does nothing before Start, or after Start found the child already exited; the destructor
    // calls Stop unconditionally and depends on this.
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_pid = -1;
}

std::string ServerProcess::Log() const {
    std::ifstream in(m_folder + "/server.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
