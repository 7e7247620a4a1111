#include "DataBuilder.h"

#include "engine/SchemaUpgrade.h"

#include "BuildKeys.h"
#include "ContentRecords.h"
#include "access/PasswordHash.h"
#include "engine/BlowfishCipher.h"
#include "engine/DataFileFormat.h"
#include "engine/FileIo.h"
#include "engine/TextUtil.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char kSqliteHeader[] = "SQLite format 3";  // followed by a zero byte
const char* const kAnswerMarker = "$zqBeginAnswer$";
const char* const kAllPermits =
    "edit_books;edit_category;edit_exam;edit_question;edit_subject;export_question;"
    "sett_network;view_exams;";

BlowfishCipher DataFileCipher() {
    BlowfishCipher cipher;
    cipher.SetKey(reinterpret_cast<const unsigned char*>(buildkeys::kDataFileKey),
                  sizeof(buildkeys::kDataFileKey) - 1);
    return cipher;
}

bool LooksLikeSqlite(const fileio::Bytes& bytes) {
    return bytes.size() >= 16 && std::memcmp(bytes.data(), kSqliteHeader, 16) == 0;
}

// A database connection that inserts rows with bound values.
class Writer {
public:
    explicit Writer(sqlite3* db) : m_db(db) {}

    bool Exec(const std::string& sql, std::string& error) {
        char* message = nullptr;
        if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK)
            return true;
        error = message ? message : "SQLite error";
        sqlite3_free(message);
        return false;
    }

    // Runs an INSERT with text values bound in order; returns the new row's key or -1.
    long long Insert(const std::string& sql, const std::vector<std::string>& values,
                     std::string& error) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            error = sqlite3_errmsg(m_db);
            return -1;
        }
        for (std::size_t i = 0; i < values.size(); ++i)
            sqlite3_bind_text(statement, int(i + 1), values[i].data(), int(values[i].size()),
                              SQLITE_TRANSIENT);
        const int rc = sqlite3_step(statement);
        sqlite3_finalize(statement);
        if (rc != SQLITE_DONE) {
            error = sqlite3_errmsg(m_db);
            return -1;
        }
        return sqlite3_last_insert_rowid(m_db);
    }

private:
    sqlite3* m_db;
};

std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> pieces, trimmed;
    text::Split(text, ";", pieces, false);
    for (auto& piece : pieces) {
        const auto first = piece.find_first_not_of(" \t");
        if (first == std::string::npos)
            continue;
        trimmed.push_back(piece.substr(first, piece.find_last_not_of(" \t") - first + 1));
    }
    return trimmed;
}

class ContentLoader {
public:
    ContentLoader(Writer& writer, const DataBuildOptions& options)
        : m_writer(writer), m_options(options),
          m_content(fs::path(options.dataDir) / "content") {}

    bool Load(std::string& error) {
        return LoadSettings(error) && LoadNames("categories.txt", "category", m_categories, error) &&
               LoadNames("subjects.txt", "subject", m_subjects, error) && LoadExams(error) &&
               LoadQuestions(error) && LoadBooks(error) && AddMainAdministrator(error);
    }

private:
    bool Read(const fs::path& path, std::vector<ContentRecord>& records, std::string& error) {
        records.clear();
        if (!fs::exists(path))
            return true;
        return ReadContentRecords(path.string(), records, error);
    }

    bool Fail(const ContentRecord& record, const std::string& message, std::string& error) {
        error = record.Where() + ": " + message;
        return false;
    }

    bool Resolve(const ContentRecord& record, const std::map<std::string, long long>& keys,
                 const std::string& name, long long& key, std::string& error) {
        const auto found = keys.find(name);
        if (found == keys.end())
            return Fail(record, "unknown name \"" + name + "\"", error);
        key = found->second;
        return true;
    }

    bool LoadSettings(std::string& error) {
        std::vector<ContentRecord> records;
        if (!Read(m_content / "settings.txt", records, error))
            return false;
        for (const auto& record : records) {
            if (!record.Has("param"))
                return Fail(record, "a setting needs \"param\"", error);
            if (m_writer.Insert("REPLACE INTO sett(param, value) VALUES(?, ?)",
                                {record.Get("param"), record.Get("value")}, error) < 0)
                return false;
        }
        // Local changes are stamped from the first row on.
        return m_writer.Insert("REPLACE INTO sett(param, value) VALUES('trg', 'on')", {}, error) >= 0;
    }

    bool LoadNames(const char* file, const char* table, std::map<std::string, long long>& keys,
                   std::string& error) {
        std::vector<ContentRecord> records;
        if (!Read(m_content / file, records, error))
            return false;
        for (const auto& record : records) {
            const std::string name = record.Get("name");
            if (name.empty())
                return Fail(record, "a name is needed", error);
            const long long key = m_writer.Insert(
                std::string("INSERT INTO ") + table + "(name) VALUES(?)", {name}, error);
            if (key < 0)
                return false;
            keys[name] = key;
        }
        return true;
    }

    bool LoadExams(std::string& error) {
        std::vector<ContentRecord> records;
        if (!Read(m_content / "exams.txt", records, error))
            return false;
        for (const auto& record : records) {
            long long category = 0;
            if (!Resolve(record, m_categories, record.Get("category"), category, error))
                return false;
            std::string subjects;
            for (const auto& name : SplitList(record.Get("subjects"))) {
                long long key = 0;
                if (!Resolve(record, m_subjects, name, key, error))
                    return false;
                subjects += std::to_string(key) + ";";
            }
            if (m_writer.Insert("INSERT INTO exam(name, timeout, num_questions, key_category, "
                                "arr_key_subj, num_q_ok) VALUES(?, ?, ?, ?, ?, ?)",
                                {record.Get("name"), record.Get("timeout"), record.Get("questions"),
                                 std::to_string(category), subjects, record.Get("pass")},
                                error) < 0)
                return false;
        }
        return true;
    }

    bool LoadQuestions(std::string& error) {
        const fs::path folder = m_content / "questions";
        if (!fs::exists(folder))
            return true;
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().extension() == ".txt")
                files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            std::vector<ContentRecord> records;
            if (!Read(file, records, error))
                return false;
            for (const auto& record : records)
                if (!LoadQuestion(record, error))
                    return false;
        }
        return true;
    }

    bool LoadQuestion(const ContentRecord& record, std::string& error) {
        long long subject = 0;
        if (!Resolve(record, m_subjects, record.Get("subject"), subject, error))
            return false;
        std::string categories;
        for (const auto& name : SplitList(record.Get("categories"))) {
            long long key = 0;
            if (!Resolve(record, m_categories, name, key, error))
                return false;
            categories += std::to_string(key) + ";";
        }
        std::string answers;
        for (const auto& field : record.fields) {
            if (field.first == "right" || field.first == "wrong") {
                if (field.second.find(kAnswerMarker) != std::string::npos)
                    return Fail(record, "an answer cannot contain the answer marker", error);
                answers += kAnswerMarker;
                answers += field.first == "right" ? "1" : "0";
                answers += field.second;
            }
        }
        std::string picture;
        if (record.Has("picture")) {
            fileio::Bytes bytes;
            const fs::path path = m_content / "pictures" / record.Get("picture");
            if (!fileio::ReadWholeFile(path.string(), bytes))
                return Fail(record, "cannot read picture " + path.string(), error);
            if (bytes.size() > 102400)
                return Fail(record, "picture larger than 102400 bytes", error);
            picture = text::HexEncode(bytes.data(), bytes.size());
        }
        return m_writer.Insert("INSERT INTO question(body, body_theory, body_ans, arr_key_category, "
                               "key_subj, picture) VALUES(?, ?, ?, ?, ?, ?)",
                               {record.Get("text"), record.Get("theory"), answers, categories,
                                std::to_string(subject), picture},
                               error) >= 0;
    }

    bool LoadBooks(std::string& error) {
        std::vector<ContentRecord> records;
        if (!Read(m_content / "books.txt", records, error))
            return false;
        for (const auto& record : records) {
            const fs::path source = fs::path(m_options.dataDir) / "db_files" / record.Get("file");
            if (!text::IsPlainFileName(record.Get("file")) || !fs::is_regular_file(source))
                return Fail(record, "missing document " + source.string(), error);
            const long long key =
                m_writer.Insert("INSERT INTO book(title, name) VALUES(?, ?)",
                                {record.Get("title"), record.Get("name")}, error);
            if (key < 0)
                return false;
            std::string extension = source.extension().string();
            const std::string stored = "zq_book_" + std::to_string(key) +
                                       (extension.empty() ? "." : extension);
            if (!m_writer.Exec("UPDATE book SET file = " + text::SqlLiteral(stored) +
                                   " WHERE key = " + std::to_string(key) + ";",
                               error))
                return false;
            if (!m_options.documentsDir.empty()) {
                const fs::path target = fs::path(m_options.documentsDir) / stored;
                std::error_code ec;
                fs::create_directories(m_options.documentsDir, ec);
                if (!fs::exists(target) && !fs::copy_file(source, target, ec)) {
                    error = "cannot copy " + source.string() + " to " + target.string();
                    return false;
                }
            }
        }
        return true;
    }

    bool AddMainAdministrator(std::string& error) {
        const std::string hash = password::Hash(m_options.adminPassword);
        if (hash.empty()) {
            error = "cannot hash the administrator's password";
            return false;
        }
        return m_writer.Insert("INSERT INTO operator(flag_main, name, permits, password) "
                               "VALUES(1, ?, ?, ?)",
                               {"Администратор", kAllPermits, hash}, error) >= 0;
    }

    Writer& m_writer;
    const DataBuildOptions& m_options;
    fs::path m_content;
    std::map<std::string, long long> m_categories;
    std::map<std::string, long long> m_subjects;
};

// A file name beside `target` for work in progress, removed when the object goes.
class ScratchFile {
public:
    explicit ScratchFile(const std::string& target) : m_path(target + ".building") {
        std::remove(m_path.c_str());
    }
    ~ScratchFile() { std::remove(m_path.c_str()); }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

}  // namespace

bool BuildDatabase(const std::string& sqlitePath, const DataBuildOptions& options,
                   std::string& error) {
    if (options.adminPassword.empty()) {
        error = "the administrator's password is empty";
        return false;
    }
    fileio::Bytes schema;
    const std::string schemaPath = options.schemaPath.empty()
                                         ? (fs::path(options.dataDir) / "schema.sql").string()
                                         : options.schemaPath;
    if (!fileio::ReadWholeFile(schemaPath, schema)) {
        error = "cannot read " + schemaPath;
        return false;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(sqlitePath.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
        error = "cannot create " + sqlitePath;
        sqlite3_close(db);
        return false;
    }
    Writer writer(db);
    ContentLoader loader(writer, options);
    const bool ok = writer.Exec(std::string(schema.begin(), schema.end()), error) &&
                    schemaupgrade::Upgrade(db, error) && writer.Exec("BEGIN;", error) && loader.Load(error) &&
                    writer.Exec("COMMIT;", error);
    sqlite3_close(db);
    return ok;
}

bool BuildDataFile(const std::string& datPath, const DataBuildOptions& options,
                   std::string& error) {
    ScratchFile scratch(datPath);
    return BuildDatabase(scratch.Path(), options, error) &&
           EncryptDatabase(scratch.Path(), datPath, error);
}

bool DecryptDataFile(const std::string& datPath, const std::string& sqlitePath,
                     std::string& error) {
    fileio::Bytes content, database;
    if (!fileio::ReadWholeFile(datPath, content)) {
        error = "cannot read " + datPath;
        return false;
    }
    switch (datafile::Decode(DataFileCipher(), content, database)) {
    case datafile::DecodeResult::BadFileLength:
        error = datPath + " is not a data file: its length is not a multiple of 8";
        return false;
    case datafile::DecodeResult::BadStoredLength:
        error = datPath + " is damaged or enciphered with another key (stored length too large)";
        return false;
    case datafile::DecodeResult::Ok:
        break;
    }
    if (!database.empty() && !LooksLikeSqlite(database)) {
        error = datPath + " is damaged or enciphered with another key (no database inside)";
        return false;
    }
    return fileio::WriteFileAtomically(sqlitePath, database, error);
}

bool EncryptDatabase(const std::string& sqlitePath, const std::string& datPath,
                     std::string& error) {
    fileio::Bytes database;
    if (!fileio::ReadWholeFile(sqlitePath, database)) {
        error = "cannot read " + sqlitePath;
        return false;
    }
    if (!LooksLikeSqlite(database)) {
        error = sqlitePath + " is not an SQLite database";
        return false;
    }
    if (database.size() > 0xFFFFFFF0u) {
        error = sqlitePath + " is too large for a data file";
        return false;
    }
    return fileio::WriteFileAtomically(datPath, datafile::Encode(DataFileCipher(), database), error);
}
