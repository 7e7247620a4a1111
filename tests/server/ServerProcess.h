// A real tarvil-server process for a test: its own data folder and configuration in a
// fresh temporary folder, listening on 127.0.0.1 on a port the system chose.
#pragma once

#include <string>

class ServerProcess {
public:
    ServerProcess();
    ~ServerProcess();

    // Adds a station (through the program's own add-station command).
    bool AddStation(const std::string& name, const std::string& password);
    bool Start();
    void Stop();
    int Port() const { return m_port; }
    std::string Log() const;
    // Runs the program with further arguments (its config added); exit status.
    int Run(const std::string& arguments, std::string* output = nullptr) const;

    std::string m_folder;
    std::string m_config;
    std::string m_data;

private:
    int m_pid = -1;
    int m_port = 0;
};
