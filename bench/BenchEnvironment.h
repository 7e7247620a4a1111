// A private temporary folder and home folder for benchmarks that use the engine (it
// makes "zq_" files in the temporary folder and reads its configuration from home, and
// keeps its data file beside what it takes for the executable), and the engine's
// working database with the program's schema.
#pragma once

#include "engine/CEngine.h"
#include "engine/DataFileCheckpoint.h"
#include "engine/Platform.h"
#include "engine/SchemaUpgrade.h"

#include <sqlite3.h>
#include <wx/defs.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <stdlib.h>
#ifdef _WIN32
#include <process.h>
#endif

namespace benchenv {

inline std::string& ScratchFolder() {
    static std::string folder;
    return folder;
}

// Call first in main(); false when the folders cannot be made.
inline bool PrepareFolders() {
#ifdef _WIN32
    // Windows has no mkdtemp; a folder named after the process and the clock is new.
    std::string root = (std::filesystem::temp_directory_path() /
                        ("tarvil-bench-" + std::to_string(::_getpid()) + "-" +
                         std::to_string(std::time(nullptr)))).string();
    std::error_code made;
    if (!std::filesystem::create_directory(root, made)) {
        std::fprintf(stderr, "cannot make %s\n", root.c_str());
        return false;
    }
#else
    std::string root = (std::filesystem::temp_directory_path() / "tarvil-bench-XXXXXX").string();
    if (::mkdtemp(root.data()) == nullptr) {
        std::perror("mkdtemp");
        return false;
    }
#endif
    ScratchFolder() = root;
    // Registered before the engine exists, so that it runs after the engine's clean-up.
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(ScratchFolder(), ec);
    });
    std::filesystem::create_directories(root + "/tmp");
    std::filesystem::create_directories(root + "/home");
    // The engine saves the benchmark's base as its data file: into this folder, not over
    // the program's own data file beside the benchmark.
    platform::SetExecutableFolderForTests(wxString(root));
#ifdef _WIN32
    // The temporary folder of Windows comes from TMP; the configuration is in the registry.
    ::_putenv_s("TMP", (root + "\\tmp").c_str());
    ::_putenv_s("TEMP", (root + "\\tmp").c_str());
#else
    ::setenv("TMPDIR", (root + "/tmp").c_str(), 1);
    ::setenv("HOME", (root + "/home").c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
#endif
    return true;
}

inline bool Exec(const std::string& sql) {
    return sqlite3_exec(CEngine::Get().m_db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The program's tables in the engine's working database as a station has them: the
// schema, then the upgrade steps every opened database goes through (its triggers and
// indexes).
inline bool CreateSchema() {
    std::ifstream in(TARVIL_SOURCE_DATA_DIR "/schema.sql");
    const std::string schema((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    return !schema.empty() && Exec(schema) && schemaupgrade::Upgrade(CEngine::Get().m_db, error);
}

// Opens the engine's working database once and creates the schema in it; failing
// statements are counted instead of shown.
inline bool OpenDatabase(int* failures) {
    static int* counter = failures;
    static bool opened = [] {
        CEngine::SetMessageHandlerForTests([](const wxString&, const wxString&, long) {
            ++*counter;
            return static_cast<int>(wxID_OK);
        });
        CEngine::Get().OpenDatabase();
        return CreateSchema() && Exec("REPLACE INTO sett(param, value) VALUES('trg', 'off');");
    }();
    return opened;
}

// Moves the write-ahead log into the database file and empties it, and stops the
// engine's saving of its data file. A benchmark that has just filled its base calls it,
// so that it measures a base as a station opens it, not beside the background work that
// follows the filling: moving the log in, and saving a base of gigabytes (what saving
// costs is measured by bench_checkpoint_gap).
inline bool SettleBase() {
    CEngine& engine = CEngine::Get();
    for (int attempt = 0; attempt < 600; ++attempt) {
        if (sqlite3_wal_checkpoint_v2(engine.m_db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr,
                                      nullptr) == SQLITE_OK) {
            engine.Checkpoint().Stop();
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

}  // namespace benchenv
