#include "ServerFuzzHarness.h"

#include "BuildKeys.h"
#include "SqliteSyncStore.h"
#include "SyncServerCore.h"
#include "engine/MessageCodec.h"

#include <sodium.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <vector>

namespace serverfuzz {

namespace fs = std::filesystem;

namespace {

struct Scratch {
    fs::path root;
    std::unique_ptr<tarvilserver::SqliteSyncStore> store;
    std::unique_ptr<tarvilserver::SyncServerCore> core;
    std::ostringstream log;
    int listener = 0;  // a second station online, told of changes
    long long inputs = 0;
};

Scratch& State() {
    static Scratch scratch;
    return scratch;
}

std::string CheapHash(const std::string& password) {
    // The lowest cost libsodium allows: the fuzzer checks the password on every input.
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_MIN,
                          crypto_pwhash_MEMLIMIT_MIN) != 0) {
        // Without it no input passes the password check and the fuzzer would find nothing.
        std::fprintf(stderr, "server fuzz harness: cannot hash the password (out of memory)\n");
        std::abort();
    }
    return out;
}

void Build() {
    Scratch& s = State();
    s.core.reset();
    s.store.reset();
    std::error_code ec;
    fs::remove_all(s.root / "data", ec);
    s.store = std::make_unique<tarvilserver::SqliteSyncStore>((s.root / "data").string());
    static const std::string hash = CheapHash(kPassword);
    s.core = std::make_unique<tarvilserver::SyncServerCore>(
        *s.store, std::vector<tarvilserver::StationAccount>{{kStation, hash}, {"Другая", hash}}, s.log,
        buildkeys::kCodecKey);
    s.listener = s.core->Open("192.0.2.1");
    s.core->Handle(s.listener, {{"target", "set_name"}, {"auth_name", "Другая"}, {"auth_password", kPassword}}, {});
}

// Every frame the server sends must be one message a station can decode.
bool Decodes(const tarvilserver::Frame& frame) {
    MessageCodec codec(buildkeys::kCodecKey);
    codec.Append(frame->data(), static_cast<long>(frame->size()));
    return codec.Decode() == 1 && codec.BufferedSize() == 0;
}

// Nothing but the store's files may appear in the data folder.
std::string StrayFile() {
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(State().root, ec)) {
        const fs::path relative = entry.path().lexically_relative(State().root);
        const std::string name = relative.string();
        if (name == "data" || name == "data/documents" || name.rfind("data/store.sqlite", 0) == 0)
            continue;
        const std::string file = relative.filename().string();
        if (relative.parent_path() == "data/documents" && file.find('-') != std::string::npos &&
            file.find_first_not_of("0123456789ABCDEF-") == std::string::npos)
            continue;
        return name;
    }
    return {};
}

}  // namespace

void SetUp() {
    Scratch& s = State();
    if (!s.root.empty())
        return;
    if (sodium_init() < 0)
        std::abort();
    std::string root = (fs::temp_directory_path() / "tarvil-server-fuzz-XXXXXX").string();
    if (::mkdtemp(root.data()) == nullptr)
        std::abort();
    s.root = root;
    std::atexit([] {
        State().core.reset();
        State().store.reset();
        std::error_code ec;
        fs::remove_all(State().root, ec);
    });
    Build();
}

void Reset() {
    SetUp();
    Build();
}

fs::path DataFolder() {
    return State().root / "data";
}

std::string CheckStore() {
    sqlite3* db = nullptr;
    std::string result;
    const std::string path = (DataFolder() / "store.sqlite").string();
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return "cannot open the store";
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check;", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
        const auto* text = sqlite3_column_text(statement, 0);
        result = text != nullptr ? reinterpret_cast<const char*>(text) : "";
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return result == "ok" ? std::string() : "integrity check: " + result;
}

InputReport RunInput(const std::uint8_t* data, std::size_t size) {
    SetUp();
    Scratch& s = State();
    InputReport report;
    if (size == 0)
        return report;
    // A fresh address per input, so that failed logins of one input do not pause the next.
    const std::uint64_t n = ++s.inputs;
    const std::string address = "10." + std::to_string((n >> 16) & 255) + "." + std::to_string((n >> 8) & 255) +
                                "." + std::to_string(n & 255);
    const int id = s.core->Open(address);
    MessageCodec codec(buildkeys::kCodecKey);
    const std::size_t length = size - 1;
    const std::size_t first = length * (data[0] & 15) / 16;
    const std::size_t second = first + (length - first) * (data[0] >> 4) / 16;
    const std::size_t cuts[] = {0, first, second, length};
    bool open = id != 0;
    for (int piece = 0; piece < 3 && open; ++piece) {
        codec.Append(data + 1 + cuts[piece], static_cast<long>(cuts[piece + 1] - cuts[piece]));
        for (int format; open && (format = codec.Decode()) > 0;) {
            if (format != 1)
                continue;
            ++report.messages;
            for (const tarvilserver::Outgoing& out : s.core->Handle(id, codec.m_inHeader, codec.m_inRows)) {
                if (out.frame == nullptr) {
                    open = false;
                    report.refused = true;
                    continue;
                }
                ++report.sent;
                if (!Decodes(out.frame) && report.broken.empty())
                    report.broken = "a frame that does not decode";
            }
        }
    }
    for (const tarvilserver::Outgoing& out : s.core->NotifyOnline())
        if (out.frame != nullptr && !Decodes(out.frame) && report.broken.empty())
            report.broken = "a notification that does not decode";
    s.core->Close(id);
    s.log.str(std::string());
    const std::string stray = StrayFile();
    if (!stray.empty() && report.broken.empty())
        report.broken = "a file outside the store: " + stray;
    if (n % 64 == 0 && report.broken.empty())
        report.broken = CheckStore();
    return report;
}

}  // namespace serverfuzz
