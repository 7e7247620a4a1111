// A stream buffer that writes whole lines to a file descriptor: one write per line
// instead of one per piece of it (std::cerr writes every piece at once), and the lines
// of the log still leave as soon as they are complete.
#pragma once

#include <unistd.h>

#include <cstring>
#include <streambuf>
#include <string>

namespace tarvilserver {

class LineLog : public std::streambuf {
public:
    explicit LineLog(int fd) : m_fd(fd) {}
    ~LineLog() override { Write(m_pending.size()); }

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        const char ch = traits_type::to_char_type(c);
        xsputn(&ch, 1);
        return c;
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        m_pending.append(text, std::size_t(count));
        const std::size_t end = m_pending.rfind('\n');
        if (end != std::string::npos)
            Write(end + 1);
        return count;
    }
    int sync() override {
        Write(m_pending.size());
        return 0;
    }

private:
    // Writes the first `count` pending bytes (a log that cannot be written is dropped).
    void Write(std::size_t count) {
        std::size_t done = 0;
        while (done < count) {
            const ssize_t n = ::write(m_fd, m_pending.data() + done, count - done);
            if (n <= 0)
                break;
            done += std::size_t(n);
        }
        m_pending.erase(0, count);
    }

    int m_fd;
    std::string m_pending;
};

}  // namespace tarvilserver
