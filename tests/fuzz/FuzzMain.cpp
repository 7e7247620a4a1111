// libFuzzer entry points of the synchronisation input fuzzer.
#include "BuildKeys.h"
#include "FrameMutator.h"
#include "SyncFuzzHarness.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <stdlib.h>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The engine makes and, at exit, removes "zq_" files in the temporary folder and
    // reads its configuration from the home folder: give it folders of its own so that
    // a running copy of the program or another test is never touched.
    std::string root = (std::filesystem::temp_directory_path() / "tarvil-fuzz-env-XXXXXX").string();
    if (::mkdtemp(root.data()) == nullptr) {
        std::perror("mkdtemp");
        std::exit(2);
    }
    std::filesystem::create_directories(root + "/tmp");
    std::filesystem::create_directories(root + "/home");
    ::setenv("TMPDIR", (root + "/tmp").c_str(), 1);
    ::setenv("HOME", (root + "/home").c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    syncfuzz::SetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzSyncInput(data, size);
    return 0;
}

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,
                                               std::size_t maxSize, unsigned int seed) {
    return syncfuzz::MutateFrames(data, size, maxSize, seed, buildkeys::kCodecKey, LLVMFuzzerMutate);
}
