// Load tool of the synchronisation server: many stations in one process, built from
// the project's codec, against a real tarvil-server process on 127.0.0.1.
//
//   server_load --server PATH steady [--stations 100,300,1000] [--questions 5000] [--documents-mb 20]
//   server_load --server PATH new [--stations 50] [--questions 5000] [--documents-mb 20]
//
// steady: every station already holds the centre's base; they connect at once, each
// with two edits and two examination sessions of its own, and the tool measures the
// time until every station has every change, the server's CPU time and its peak memory,
// beside one station doing the same alone. new: stations holding only the supplied base
// connect at once and receive the whole centre; the server's CPU time per added station
// beside the first station's.
#include "BuildKeys.h"
#include "engine/TextUtil.h"
#include "network/MessageCodec.h"
#include "network/SyncStatements.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sodium.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string Get(const Row& row, const char* name) {
    const auto found = row.find(name);
    return found == row.end() ? std::string() : found->second;
}

// ---- the centre's content -------------------------------------------------------------

struct Content {
    std::map<std::string, std::map<long long, Row>> tables;  // rows without "key"
    std::map<std::string, std::string> documents;            // file -> bytes
};

std::string Stamp(int counter) {
    return text::FormatBounded(64, "20260101T000000.000-%010d", counter);
}

// The centre's base; rows up to `suppliedShare` of each table form the supplied base.
Content MakeContent(int questions, int documentsMb) {
    Content content;
    int counter = 0;
    const auto add = [&](const std::string& table, long long key, Row row) {
        row["upd"] = Stamp(++counter);
        row["flag_deleted"] = "0";
        content.tables[table][key] = row;
    };
    for (int i = 1; i <= 10; ++i)
        add("category", i, {{"name", "Категория " + std::to_string(i)}});
    for (int i = 1; i <= 50; ++i)
        add("subject", i, {{"name", "Тема " + std::to_string(i)}});
    for (int i = 1; i <= 20; ++i)
        add("exam", i, {{"name", "Экзамен " + std::to_string(i)}, {"key_category", std::to_string(i % 10 + 1)},
                        {"arr_key_subj", std::to_string(i) + ";" + std::to_string(i + 20) + ";"},
                        {"timeout", "20"}, {"num_questions", "10"}, {"num_q_ok", "8"}});
    for (int i = 1; i <= questions; ++i)
        add("question", i, {{"body", "Вопрос номер " + std::to_string(i) + ": что делает спасатель, когда пострадавший"
                                     " без сознания и дыхание отсутствует?"},
                            {"body_theory", "Теория к вопросу " + std::to_string(i) + " — порядок действий."},
                            {"body_ans", "$zqBeginAnswer$1$zqBeginAnswer$Начать компрессии$zqBeginAnswer$0"
                                         "$zqBeginAnswer$Ждать"},
                            {"key_subj", std::to_string(i % 50 + 1)},
                            {"arr_key_category", std::to_string(i % 10 + 1) + ";"}});
    for (int i = 1; i <= 5; ++i)
        add("operator", i, {{"name", "Оператор " + std::to_string(i)}, {"permits", "edit_question;"}});
    const int books = 20;
    const std::size_t size = std::size_t(documentsMb) * 1024 * 1024 / books;
    std::uint32_t state = 12345;
    for (int i = 1; i <= books; ++i) {
        const std::string file = "zq_book_" + std::to_string(i) + ".pdf";
        add("book", i, {{"title", "Раздел " + std::to_string(i % 4)}, {"name", "Документ " + std::to_string(i)},
                        {"file", file}});
        std::string bytes(size, '\0');
        for (char& c : bytes) {
            state = state * 1103515245u + 12345u;
            // Half-random bytes: documents compress, but not to nothing.
            c = static_cast<char>((state >> 16) & 0x0F);
        }
        content.documents[file] = bytes;
    }
    return content;
}

// The supplied base: the first rows of every table, and the first book.
Content Supplied(const Content& centre) {
    Content supplied;
    for (const auto& [table, rows] : centre.tables) {
        const std::size_t keep = table == "book" ? 1 : std::max<std::size_t>(1, rows.size() / 50);
        for (const auto& [key, row] : rows)
            if (supplied.tables[table].size() < keep)
                supplied.tables[table][key] = row;
    }
    supplied.documents["zq_book_1.pdf"] = centre.documents.at("zq_book_1.pdf");
    return supplied;
}

// ---- a station ------------------------------------------------------------------------

class Station {
public:
    Station(std::string name, const Content& base) : m_name(std::move(name)), m_base(base), m_codec(buildkeys::kCodecKey) {}

    bool Connect(int port) {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            return false;
        const int yes = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        ::fcntl(m_fd, F_SETFL, O_NONBLOCK);
        Send({{"target", "set_name"}, {"name", m_name}, {"password", "load"}}, {});
        SendKeys();
        return true;
    }
    void Close() {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    int Fd() const { return m_fd; }
    bool WantsWrite() const { return m_written < m_out.size(); }

    void Edit(const std::string& table, long long key, const std::string& field, const std::string& value,
              const std::string& stamp) {
        Row row = Lookup(table, key);
        row[field] = value;
        row["upd"] = stamp;
        m_own[table][key] = row;
    }
    void Add(const std::string& table, long long key, Row row) { m_own[table][key] = std::move(row); }

    // Reads what arrived and answers it; false when the server closed the connection.
    bool OnReadable() {
        unsigned char buffer[1 << 16];
        for (;;) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                m_codec.Append(buffer, n);
                received += std::size_t(n);
                continue;
            }
            if (n == 0)
                return false;
            break;
        }
        bool stored = false;
        while (m_codec.Decode() == 1) {
            const std::string target = Get(m_codec.m_inHeader, "target");
            const std::string table = Get(m_codec.m_inHeader, "tname");
            if (target == "get_keys") {
                stored = true;
            } else if (target == "get_entity") {
                Answer(table, Get(m_codec.m_inHeader, "keys"));
            } else if (target == "set_entity") {
                // As the program stores them: an update sets the fields that arrive.
                for (const Row& row : m_codec.m_inRows) {
                    const long long key = std::atoll(Get(row, "key").c_str());
                    Row merged = Lookup(table, key);
                    for (const auto& field : row)
                        if (field.first != "key" && field.first != "file_content")
                            merged[field.first] = field.second;
                    m_own[table][key] = merged;
                }
                stored = true;
            }
        }
        if (stored)
            SendKeys();
        return true;
    }
    void OnWritable() {
        while (m_written < m_out.size()) {
            const ssize_t n = ::send(m_fd, m_out.data() + m_written, m_out.size() - m_written, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            m_written += std::size_t(n);
        }
        m_out.clear();
        m_written = 0;
    }

    Row Lookup(const std::string& table, long long key) const {
        const auto own = m_own.find(table);
        if (own != m_own.end() && own->second.count(key))
            return own->second.at(key);
        const auto base = m_base.tables.find(table);
        if (base != m_base.tables.end() && base->second.count(key))
            return base->second.at(key);
        return {};
    }
    std::size_t Count(const std::string& table) const {
        std::size_t count = m_base.tables.count(table) ? m_base.tables.at(table).size() : 0;
        if (m_own.count(table))
            for (const auto& entry : m_own.at(table))
                if (!m_base.tables.count(table) || !m_base.tables.at(table).count(entry.first))
                    ++count;
        return count;
    }

    std::size_t received = 0;

private:
    void Send(Row header, const Rows& rows) {
        header["auth_name"] = m_name;
        header["auth_password"] = "load";
        const std::vector<unsigned char> frame = m_codec.Encode(header, rows);
        m_out.insert(m_out.end(), frame.begin(), frame.end());
        OnWritable();
    }
    void SendKeys() {
        Row header{{"target", "keys"}};
        for (const std::string& table : syncdata::Tables()) {
            std::map<long long, std::string> stamps;
            if (m_base.tables.count(table))
                for (const auto& [key, row] : m_base.tables.at(table))
                    stamps[key] = Get(row, "upd");
            if (m_own.count(table))
                for (const auto& [key, row] : m_own.at(table))
                    stamps[key] = Get(row, "upd");
            std::string keys, upds;
            for (const auto& [key, upd] : stamps) {
                keys += (keys.empty() ? "" : ";") + std::to_string(key);
                upds += (upds.empty() ? "" : ";") + upd;
            }
            header["keys_" + table] = keys;
            header["upds_" + table] = upds;
        }
        Send(header, {});
    }
    void Answer(const std::string& table, std::string keys) {
        if (!keys.empty() && keys.back() == ';')
            keys.pop_back();
        std::vector<std::string> list;
        text::Split(keys, ";", list, false);
        Rows rows;
        for (const std::string& key : list) {
            Row row = Lookup(table, std::atoll(key.c_str()));
            if (row.empty())
                continue;
            row["key"] = key;
            const auto document = m_base.documents.find(Get(row, "file"));
            if (table == "book" && document != m_base.documents.end())
                row["file_content"] = text::HexEncode(
                    reinterpret_cast<const unsigned char*>(document->second.data()), document->second.size());
            rows.push_back(row);
        }
        if (!rows.empty())
            Send({{"target", "set_entity"}, {"tname", table}}, rows);
    }

    std::string m_name;
    const Content& m_base;
    MessageCodec m_codec;
    int m_fd = -1;
    std::vector<unsigned char> m_out;
    std::size_t m_written = 0;
    std::map<std::string, std::map<long long, Row>> m_own;  // rows changed, added or received
};

// Runs the stations until nothing has arrived for `quiet`; the time of the last arrival.
double RunUntilQuiet(std::vector<Station*>& stations, Clock::time_point start,
                     std::chrono::milliseconds quiet = std::chrono::milliseconds(2500)) {
    Clock::time_point last = start;
    std::vector<std::size_t> seen(stations.size(), 0);
    for (;;) {
        std::vector<pollfd> fds;
        for (Station* station : stations)
            fds.push_back({station->Fd(), short(POLLIN | (station->WantsWrite() ? POLLOUT : 0)), 0});
        ::poll(fds.data(), fds.size(), 50);
        for (std::size_t i = 0; i < stations.size(); ++i) {
            if (fds[i].revents & POLLOUT)
                stations[i]->OnWritable();
            if (fds[i].revents & (POLLIN | POLLHUP))
                stations[i]->OnReadable();
            if (stations[i]->received != seen[i]) {
                seen[i] = stations[i]->received;
                last = Clock::now();
            }
        }
        if (Clock::now() - last > quiet)
            return std::chrono::duration<double>(last - start).count();
    }
}

// ---- the server process -----------------------------------------------------------------

struct ServerRun {
    int pid = -1;
    int port = 0;
    fs::path folder;
};

double CpuSeconds(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string value;
    long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> value; ++i) {
        if (i == 14)
            utime = std::atoll(value.c_str());
        if (i == 15)
            stime = std::atoll(value.c_str());
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

long PeakKilobytes(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

ServerRun StartServer(const std::string& program, const std::vector<std::string>& stations) {
    ServerRun run;
    std::string root = (fs::temp_directory_path() / "tarvil-load-XXXXXX").string();
    if (::mkdtemp(root.data()) == nullptr)
        std::exit(2);
    run.folder = root;
    // The lowest Argon2id cost: the tool measures synchronisation, not password checks
    // (their cost is reported on its own).
    char hash[crypto_pwhash_STRBYTES];
    crypto_pwhash_str(hash, "load", 4, crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
    std::ofstream config(run.folder / "server.conf");
    config << "listen = 127.0.0.1\nport = 0\ndata = data\n";
    for (const std::string& name : stations)
        config << "station = " << hash << " " << name << "\n";
    config.close();
    run.pid = ::fork();
    if (run.pid == 0) {
        std::freopen((run.folder / "server.log").c_str(), "w", stderr);
        ::execl(program.c_str(), program.c_str(), "--config", (run.folder / "server.conf").c_str(),
                static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    for (int i = 0; i < 400 && run.port == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        std::ifstream in(run.folder / "server.log");
        std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto found = log.find("listening on 127.0.0.1:");
        if (found != std::string::npos)
            run.port = std::atoi(log.c_str() + found + 23);
    }
    return run;
}

void StopServer(ServerRun& run) {
    ::kill(run.pid, SIGTERM);
    int status = 0;
    ::waitpid(run.pid, &status, 0);
    std::error_code ec;
    fs::remove_all(run.folder, ec);
}

std::vector<std::string> Names(int count, const std::string& prefix) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.push_back(prefix + std::to_string(i));
    return names;
}

// Connects the stations in groups (the listen queue is finite) and runs them until quiet.
double Converge(std::vector<Station*> stations, int port) {
    const Clock::time_point start = Clock::now();
    for (Station* station : stations)
        if (!station->Connect(port))
            std::cerr << "a station could not connect\n";
    const double seconds = RunUntilQuiet(stations, start);
    for (Station* station : stations)
        station->Close();
    return seconds;
}

int Steady(const std::string& program, const std::vector<int>& counts, int questions, int documentsMb) {
    const Content centre = MakeContent(questions, documentsMb);
    std::cout << "steady state: " << questions << " questions, " << documentsMb << " MB of documents\n";
    std::cout << "stations  converged(s)  one station(s)  ratio  server CPU(s)  CPU/station(ms)  peak RSS(MB)\n";
    for (const int count : counts) {
        std::vector<std::string> names = Names(count, "station ");
        names.push_back("uploader");
        names.push_back("alone");
        ServerRun server = StartServer(program, names);
        // The centre's base arrives from one station; then every station links it.
        Station uploader("uploader", centre);
        std::vector<Station*> one{&uploader};
        Converge(one, server.port);
        std::vector<std::unique_ptr<Station>> stations;
        for (int i = 0; i < count; ++i)
            stations.push_back(std::make_unique<Station>(names[i], centre));
        for (int first = 0; first < count; first += 100) {
            std::vector<Station*> group;
            for (int i = first; i < std::min(count, first + 100); ++i)
                group.push_back(stations[i].get());
            Converge(group, server.port);
        }
        // One station alone: two edits and two sessions.
        Station alone("alone", centre);
        alone.Edit("question", 1, "body", "Правка одной станции", "20261214T100000.000-0000000001");
        alone.Edit("question", 2, "body", "Правка одной станции", "20261214T100000.000-0000000002");
        std::vector<Station*> single{&alone};
        Converge(single, server.port);
        Station alone2("alone", centre);
        alone2.Edit("question", 3, "body", "Правка одной станции", "20261214T100001.000-0000000003");
        alone2.Add("session", 1, {{"upd", "20261214T100001.000-0000000004"}, {"flag_deleted", "0"},
                                  {"date_begin", "2461388.9"}, {"user_name", "Один"}});
        std::vector<Station*> single2{&alone2};
        const double oneStation = Converge(single2, server.port);

        // All at once, each with its own changes.
        const double cpuBefore = CpuSeconds(server.pid);
        std::vector<Station*> all;
        for (int i = 0; i < count; ++i) {
            Station& station = *stations[i];
            const std::string clock = text::FormatBounded(64, "20261214T11%04d.000-", i % 6000);
            station.Edit("question", 10 + (i * 2) % (questions - 20), "body", "Правка " + names[i], clock + "0000000001");
            station.Edit("question", 11 + (i * 2) % (questions - 20), "body_theory", "Теория " + names[i],
                         clock + "0000000002");
            for (int s = 1; s <= 2; ++s)
                station.Add("session", s, {{"upd", clock + "000000000" + std::to_string(2 + s)}, {"flag_deleted", "0"},
                                           {"date_begin", "2461388.9"}, {"date_end", "2461388.91"},
                                           {"user_name", "Слушатель " + std::to_string(s)}, {"status", "1"}});
            all.push_back(&station);
        }
        const double seconds = Converge(all, server.port);
        const double cpu = CpuSeconds(server.pid) - cpuBefore;
        const long peak = PeakKilobytes(server.pid);
        // Every station must hold every other's edit: look at one of them.
        int missing = 0;
        for (int i = 0; i < count; ++i)
            if (Get(stations[0]->Lookup("question", 10 + (i * 2) % (questions - 20)), "body").rfind("Правка", 0) != 0)
                ++missing;
        std::printf("%8d  %12.2f  %14.2f  %5.1f  %13.2f  %15.2f  %12.1f%s\n", count, seconds, oneStation,
                    seconds / std::max(oneStation, 1e-3), cpu, 1000.0 * cpu / count, peak / 1024.0,
                    missing ? (" (" + std::to_string(missing) + " edits missing at station 0)").c_str() : "");
        std::fflush(stdout);
        StopServer(server);
    }
    return 0;
}

int NewStations(const std::string& program, int count, int questions, int documentsMb) {
    const Content centre = MakeContent(questions, documentsMb);
    const Content supplied = Supplied(centre);
    std::vector<std::string> names = Names(count, "new ");
    names.push_back("uploader");
    names.push_back("first");
    ServerRun server = StartServer(program, names);
    Station uploader("uploader", centre);
    std::vector<Station*> one{&uploader};
    Converge(one, server.port);

    Station first("first", supplied);
    std::vector<Station*> single{&first};
    double cpu = CpuSeconds(server.pid);
    const double firstSeconds = Converge(single, server.port);
    const double firstCpu = CpuSeconds(server.pid) - cpu;

    std::vector<std::unique_ptr<Station>> stations;
    std::vector<Station*> all;
    for (int i = 0; i < count; ++i) {
        stations.push_back(std::make_unique<Station>(names[i], supplied));
        all.push_back(stations.back().get());
    }
    cpu = CpuSeconds(server.pid);
    const double seconds = Converge(all, server.port);
    const double allCpu = CpuSeconds(server.pid) - cpu;
    int incomplete = 0;
    for (const auto& station : stations)
        if (station->Count("question") != std::size_t(questions) || station->Count("book") != 20)
            ++incomplete;
    std::cout << "new stations: " << questions << " questions, " << documentsMb << " MB of documents\n"
              << "first station alone: " << firstSeconds << " s, server CPU " << firstCpu << " s\n"
              << count << " stations at once: " << seconds << " s, server CPU " << allCpu << " s = "
              << allCpu / count << " s per station; peak RSS " << PeakKilobytes(server.pid) / 1024.0 << " MB"
              << (incomplete ? ", " + std::to_string(incomplete) + " stations incomplete" : std::string()) << "\n";
    StopServer(server);
    return incomplete == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (sodium_init() < 0)
        return 1;
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    std::string program, mode;
    std::vector<int> counts;
    int questions = 5000, documentsMb = 20;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--server" && i + 1 < argc)
            program = argv[++i];
        else if (arg == "--stations" && i + 1 < argc) {
            std::vector<std::string> pieces;
            text::Split(argv[++i], ",", pieces, false);
            for (const std::string& piece : pieces)
                counts.push_back(std::atoi(piece.c_str()));
        } else if (arg == "--questions" && i + 1 < argc)
            questions = std::atoi(argv[++i]);
        else if (arg == "--documents-mb" && i + 1 < argc)
            documentsMb = std::atoi(argv[++i]);
        else
            mode = arg;
    }
    if (program.empty() || (mode != "steady" && mode != "new") || questions < 40) {
        std::cerr << "usage: server_load --server PATH steady|new [--stations N[,N...]] [--questions Q]"
                     " [--documents-mb M]\n";
        return 2;
    }
    if (mode == "steady")
        return Steady(program, counts.empty() ? std::vector<int>{100, 300, 1000} : counts, questions, documentsMb);
    return NewStations(program, counts.empty() ? 50 : counts[0], questions, documentsMb);
}
