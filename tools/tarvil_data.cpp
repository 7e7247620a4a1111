// tarvil-data: builds the supplied data file and lets an administrator decipher it
// for back-up or inspection and encipher it again.
#include "DataBuilder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
void PrintUsage() {
    std::fprintf(stderr,
                 "usage:\n"
                 "  tarvil-data build [--data DIR] [--documents DIR] OUT.dat\n"
                 "      makes a supplied data file from data/ (schema and content); the\n"
                 "      main administrator's password is taken from TARVIL_ADMIN_PASSWORD;\n"
                 "      library documents are copied into --documents (existing ones kept)\n"
                 "  tarvil-data decrypt IN.dat OUT.sqlite\n"
                 "  tarvil-data encrypt IN.sqlite OUT.dat\n");
}

int Report(bool ok, const std::string& error) {
    if (ok)
        return 0;
    std::fprintf(stderr, "tarvil-data: %s\n", error.c_str());
    return 1;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        PrintUsage();
        return 2;
    }
    const std::string command = argv[1];
    std::string error;
    if (command == "build") {
        DataBuildOptions options;
        options.dataDir = TARVIL_SOURCE_DATA_DIR;
        std::string output;
        for (int i = 2; i < argc; ++i) {
            const std::string arg = argv[i];
            if ((arg == "--data" || arg == "--documents") && i + 1 < argc)
                (arg == "--data" ? options.dataDir : options.documentsDir) = argv[++i];
            else if (output.empty() && arg.rfind("--", 0) != 0)
                output = arg;
            else {
                PrintUsage();
                return 2;
            }
        }
        if (output.empty()) {
            PrintUsage();
            return 2;
        }
        const char* password = std::getenv("TARVIL_ADMIN_PASSWORD");
        if (password == nullptr || *password == '\0') {
            std::fprintf(stderr, "tarvil-data: set TARVIL_ADMIN_PASSWORD to the password of "
                                 "the main administrator\n");
            return 2;
        }
        options.adminPassword = password;
        return Report(BuildDataFile(output, options, error), error);
    }
    if ((command == "decrypt" || command == "encrypt") && argc == 4) {
        if (std::strcmp(argv[2], argv[3]) == 0)
            return Report(false, "input and output must differ");
        return Report(command == "decrypt" ? DecryptDataFile(argv[2], argv[3], error)
                                           : EncryptDatabase(argv[2], argv[3], error),
                      error);
    }
    PrintUsage();
    return 2;
}
