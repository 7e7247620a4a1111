// Builds the supplied database from the schema and the content kept as text under data/.
#pragma once

#include <string>

struct DataBuildOptions {
    std::string dataDir;        // the project's data/ folder
    std::string schemaPath;     // the schema; empty: dataDir/schema.sql
    std::string adminPassword;  // password of the supplied main administrator
    std::string documentsDir;   // where library documents are placed; empty: nowhere
};

// Creates an SQLite database at sqlitePath (which must not exist yet).
bool BuildDatabase(const std::string& sqlitePath, const DataBuildOptions& options,
                   std::string& error);

// Builds the database and writes it enciphered to datPath; the output is replaced
// only when everything succeeded.
bool BuildDataFile(const std::string& datPath, const DataBuildOptions& options,
                   std::string& error);

// Deciphers a data file into an SQLite file, and back.
bool DecryptDataFile(const std::string& datPath, const std::string& sqlitePath,
                     std::string& error);
bool EncryptDatabase(const std::string& sqlitePath, const std::string& datPath,
                     std::string& error);
