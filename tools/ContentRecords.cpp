#include "ContentRecords.h"

#include <fstream>

std::string ContentRecord::Get(const std::string& name) const {
    for (const auto& field : fields)
        if (field.first == name)
            return field.second;
    return {};
}

std::vector<std::string> ContentRecord::GetAll(const std::string& name) const {
    std::vector<std::string> values;
    for (const auto& field : fields)
        if (field.first == name)
            values.push_back(field.second);
    return values;
}

bool ContentRecord::Has(const std::string& name) const {
    for (const auto& field : fields)
        if (field.first == name)
            return true;
    return false;
}

std::string ContentRecord::Where() const {
    return file + ":" + std::to_string(line);
}

bool ReadContentRecords(const std::string& path, std::vector<ContentRecord>& records,
                        std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    records.clear();
    ContentRecord current;
    std::string line;
    int number = 0;
    auto finish = [&]() {
        if (!current.fields.empty())
            records.push_back(current);
        current = ContentRecord();
    };
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (number == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0)
            line.erase(0, 3);
        if (line.find_first_not_of(" \t") == std::string::npos) {
            finish();
            continue;
        }
        if (line[0] == '#')
            continue;
        if (line[0] == ' ' || line[0] == '\t') {
            if (current.fields.empty()) {
                error = path + ":" + std::to_string(number) + ": continuation without a field";
                return false;
            }
            current.fields.back().second += "\n" + line.substr(line.find_first_not_of(" \t"));
            continue;
        }
        const auto colon = line.find(": ");
        const bool bareField = colon == std::string::npos && line.back() == ':';
        if (colon == std::string::npos && !bareField) {
            error = path + ":" + std::to_string(number) + ": expected \"field: value\"";
            return false;
        }
        if (current.fields.empty()) {
            current.file = path;
            current.line = number;
        }
        if (bareField)
            current.fields.emplace_back(line.substr(0, line.size() - 1), std::string());
        else
            current.fields.emplace_back(line.substr(0, colon), line.substr(colon + 2));
    }
    finish();
    return true;
}
