// Feeds arbitrary received bytes through the client's synchronisation input path: the
// message codec, then the handlers of "get_entity" and "set_entity" against a scratch
// program folder and database, and checks what must hold whatever the bytes were.
#pragma once

#include "engine/Row.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace syncfuzz {

// What one input did. `broken` names the first invariant that failed (empty when all
// held).
struct InputReport {
    int messages = 0;        // decoded frames of format 1
    int keysRequests = 0;    // "get_keys"
    int storedBatches = 0;   // "set_entity" accepted by the handler
    int boxes = 0;           // message boxes the engine would have shown
    std::vector<std::pair<Row, Rows>> answers;  // "set_entity" answers, as a peer decodes them
    // Errors and warnings sent to the toolkit's log, which the program would show in a
    // dialog of its own.
    std::vector<std::string> logged;
    std::string broken;
};

// Makes the scratch program folder and database and opens them in the engine; the
// first call does the work, later calls nothing. Needs the toolkit's base (it makes
// sure of it) and takes over the engine's message boxes.
void SetUp();

// Restores the scratch database and documents, runs the input and checks the
// invariants. The first byte chooses where the rest is cut into received pieces.
InputReport RunInput(const std::uint8_t* data, std::size_t size);

// The scratch folder that holds the program folder; nothing may appear in it but
// library documents directly in db_files.
std::filesystem::path ScratchRoot();
std::filesystem::path ProgramFolder();

}  // namespace syncfuzz

// Runs the input and stops the process (trap) when an invariant is broken.
void FuzzSyncInput(const std::uint8_t* data, std::size_t size);
