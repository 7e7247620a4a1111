/*
 * Rewrites the key-bearing fields of rows through a KeyMapper supplied by the caller. kReferences
 * drives this: for each table it names which field points at which target table, and whether the
 * field holds one key or a ";"-separated list. Book rows also get the key inside their file name
 * replaced by the row's own key. KeyFields derives, from the same table plus book's "file", the
 * fields a caller may see changed.
 */
#include "RowReferences.h"

#include "engine/TextUtil.h"

#include <map>
#include <vector>

namespace tarvilserver {

namespace {

struct Reference {
    const char* table;
    const char* field;
    const char* target;
    bool list;  // keys each followed by ";"
};

const Reference kReferences[] = {
    {"question", "key_subj", "subject", false},
    {"question", "arr_key_category", "category", true},
    {"exam", "key_category", "category", false},
    {"exam", "arr_key_subj", "subject", true},
};

const char kBookFilePrefix[] = "zq_book_";

// Translates one key text; false when it is a key without counterpart.
bool TranslateKey(std::string& value, const std::string& target, const KeyMapper& map) {
    long long key = 0;
    // An empty value counts as complete, since it holds no reference. Any other text that is not a
    // key counts as unmapped and is left as it is.
    if (!ParseKey(value, key))
        return value.empty();
    const std::optional<long long> mapped = map(target, key);
    if (!mapped)
        return false;
    value = std::to_string(*mapped);
    return true;
}

bool TranslateList(std::string& value, const std::string& target, const KeyMapper& map) {
    std::vector<std::string> pieces;
    text::Split(value, ";", pieces, true);
    bool complete = true;
    std::string out;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        // TranslateKey is called before the &&, so every piece is still translated after one of
        // them has failed.
        complete = TranslateKey(pieces[i], target, map) && complete;
        out += (i ? ";" : "") + pieces[i];
    }
    value = out;
    return complete;
}

void RenameBookFile(std::string& file, long long ownKey) {
    const std::size_t prefix = sizeof kBookFilePrefix - 1;
    if (file.compare(0, prefix, kBookFilePrefix) != 0)
        return;
    std::size_t end = prefix;
    // Only the run of digits right after the prefix is replaced: "zq_book_12.pdf" with ownKey 40
    // becomes "zq_book_40.pdf". A name with no digits there is left alone.
    while (end < file.size() && file[end] >= '0' && file[end] <= '9')
        ++end;
    if (end == prefix)
        return;
    file = kBookFilePrefix + std::to_string(ownKey) + file.substr(end);
}

}  // namespace

bool ParseKey(std::string_view text, long long& key) {
    // At most 15 digits keeps the value below 10^15, so the accumulation below cannot overflow. A
    // leading zero, "0" included, is refused, so every key is positive and has a single spelling.
    if (text.empty() || text.size() > 15 || text[0] == '0')
        return false;
    long long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    key = value;
    return true;
}

const std::vector<std::string>& KeyFields(const std::string& table) {
    // Built once, on first use. A table with no entry gets a reference to the shared empty vector,
    // never a temporary.
    static const std::map<std::string, std::vector<std::string>> fields = [] {
        std::map<std::string, std::vector<std::string>> made;
        for (const Reference& reference : kReferences)
            made[reference.table].push_back(reference.field);
        made["book"].push_back("file");
        return made;
    }();
    static const std::vector<std::string> none;
    const auto found = fields.find(table);
    return found == fields.end() ? none : found->second;
}

bool TranslateReferences(const std::string& table, Row& fields, long long ownKey,
                         const KeyMapper& map) {
    bool complete = true;
    for (const Reference& reference : kReferences) {
        if (table != reference.table)
            continue;
        const auto found = fields.find(reference.field);
        if (found == fields.end())
            continue;
        // As in TranslateList, the translation runs before the &&, so one missing counterpart does
        // not stop the other fields from being rewritten.
        complete = (reference.list ? TranslateList(found->second, reference.target, map)
                                   : TranslateKey(found->second, reference.target, map)) &&
                   complete;
    }
    // The file rename never affects the returned result.
    if (table == "book") {
        const auto found = fields.find("file");
        if (found != fields.end())
            RenameBookFile(found->second, ownKey);
    }
    return complete;
}

}  // namespace tarvilserver
