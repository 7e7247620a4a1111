// Reader of the supplied content kept as text under data/content/: records separated
// by blank lines, one "field: value" per line, "#" starting a comment line, and a line
// beginning with a space or TAB continuing the previous value on a new line.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct ContentRecord {
    std::string file;
    int line = 0;  // line of the record's first field
    std::vector<std::pair<std::string, std::string>> fields;

    // The first value of a field ("" when absent) and every value, in order.
    std::string Get(const std::string& name) const;
    std::vector<std::string> GetAll(const std::string& name) const;
    bool Has(const std::string& name) const;
    // "file:line" for messages.
    std::string Where() const;
};

// Reads every record of a file; false with a message when it cannot be read or parsed.
bool ReadContentRecords(const std::string& path, std::vector<ContentRecord>& records,
                        std::string& error);
