// Feeds arbitrary received bytes to the synchronisation server's handlers: the message
// codec, the check of station and password, and the handling of every message against
// a scratch store, and checks what must hold whatever the bytes were.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace serverfuzz {

// The station the scratch server knows, and its password.
inline constexpr char kStation[] = "Станция";
inline constexpr char kPassword[] = "пароль станции";

struct InputReport {
    int messages = 0;  // decoded frames of format 1
    int sent = 0;      // frames the server sent
    bool refused = false;
    std::string broken;  // the first invariant that failed; empty when all held
};

// Makes the scratch data folder and the server; the first call does the work.
void SetUp();
// Runs one input on a new connection (first byte: where the rest is cut into pieces).
InputReport RunInput(const std::uint8_t* data, std::size_t size);
// The store's own check of its database; empty when it is sound.
std::string CheckStore();
std::filesystem::path DataFolder();
// Starts again from an empty store.
void Reset();

}  // namespace serverfuzz
