// libFuzzer entry points of the server's input fuzzer.
#include "BuildKeys.h"
#include "FrameMutator.h"
#include "ServerFuzzHarness.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    serverfuzz::SetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const serverfuzz::InputReport report = serverfuzz::RunInput(data, size);
    if (!report.broken.empty()) {
        std::fprintf(stderr, "invariant broken: %s\n", report.broken.c_str());
        std::abort();
    }
    return 0;
}

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,
                                               std::size_t maxSize, unsigned int seed) {
    return syncfuzz::MutateFrames(data, size, maxSize, seed, buildkeys::kCodecKey, LLVMFuzzerMutate);
}
