#include "http_listener.h"

// Debian's cpp-httplib is a compiled library: its classes must be seen with the options it
// was built with (see CMakeLists.txt).
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace server {
namespace {

// The library answers 414 to request lines above its built-in limit (8192 bytes); longer
// lines are shown to it with the target "/" and the real target is put back before routing.
// A line past our own cap reaches the handler with the beginning of its target only.
constexpr std::size_t kLibraryLineLimit = 4096;

int pollOne(int fd, short events, int timeoutMs)
{
    pollfd p{fd, events, 0};
    for (;;) {
        const int r = ::poll(&p, 1, timeoutMs);
        if (r < 0 && errno == EINTR)
            continue;
        return r;
    }
}

int toMs(std::time_t sec, std::time_t usec)
{
    return int(sec * 1000 + usec / 1000);
}

std::string addressText(const sockaddr_storage &addr, int &port)
{
    char text[INET6_ADDRSTRLEN] = {};
    port = -1;
    if (addr.ss_family == AF_INET) {
        const auto *a = reinterpret_cast<const sockaddr_in *>(&addr);
        ::inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
        port = ntohs(a->sin_port);
    } else if (addr.ss_family == AF_INET6) {
        const auto *a = reinterpret_cast<const sockaddr_in6 *>(&addr);
        ::inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
        port = ntohs(a->sin6_port);
    }
    return text;
}

// One connection's socket, buffered, with the library's timeouts.
class ConnectionStream final : public httplib::Stream {
public:
    ConnectionStream(int sock, int readTimeoutMs, int writeTimeoutMs)
        : m_sock(sock), m_readMs(readTimeoutMs), m_writeMs(writeTimeoutMs)
    {
    }

    bool is_readable() const override
    {
        return buffered() > 0 || pollOne(m_sock, POLLIN, m_readMs) > 0;
    }

    bool is_writable() const override
    {
        return pollOne(m_sock, POLLOUT, m_writeMs) > 0;
    }

    ssize_t read(char *ptr, size_t size) override
    {
        if (buffered() == 0 && !fill())
            return -1;
        const size_t n = std::min(size, buffered());
        std::memcpy(ptr, m_buffer.data() + m_pos, n);
        m_pos += n;
        if (m_pos == m_buffer.size()) {
            m_buffer.clear();
            m_pos = 0;
        }
        return ssize_t(n);
    }

    ssize_t write(const char *ptr, size_t size) override
    {
        // Straight to the socket when it takes the bytes; wait only when it is full.
        for (bool waited = false;;) {
            const ssize_t n = ::send(m_sock, ptr, size, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n >= 0)
                return n;
            if (errno == EINTR)
                continue;
            if ((errno != EAGAIN && errno != EWOULDBLOCK) || waited || !is_writable())
                return -1;
            waited = true;
        }
    }

    void get_remote_ip_and_port(std::string &ip, int &port) const override
    {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        if (::getpeername(m_sock, reinterpret_cast<sockaddr *>(&addr), &len) == 0)
            ip = addressText(addr, port);
    }

    void get_local_ip_and_port(std::string &ip, int &port) const override
    {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        if (::getsockname(m_sock, reinterpret_cast<sockaddr *>(&addr), &len) == 0)
            ip = addressText(addr, port);
    }

    socket_t socket() const override { return m_sock; }

    size_t buffered() const { return m_buffer.size() - m_pos; }

    enum class Line { Ready, Closed, TooLong, HeadersTooLarge };

    // Reads until the next request line and its headers are in the buffer: the line at most
    // `maxLength` bytes, the headers at most `maxHeaderBytes` in `maxHeaderCount` lines.
    Line prefetchHead(size_t maxLength, size_t maxHeaderBytes, size_t maxHeaderCount)
    {
        size_t searched = m_pos;
        size_t lineEnd = std::string::npos;
        for (;;) {
            const size_t nl = m_buffer.find('\n', searched);
            if (nl != std::string::npos) {
                lineEnd = nl;
                break;
            }
            if (buffered() > maxLength)
                return Line::TooLong;
            searched = m_buffer.size();
            if (!fill())
                return Line::Closed;
        }
        if (lineEnd - m_pos + 1 > maxLength)
            return Line::TooLong;
        const size_t headersStart = lineEnd + 1;
        size_t start = headersStart;
        size_t count = 0;
        for (;;) {
            const size_t nl = m_buffer.find('\n', start);
            if (nl == std::string::npos) {
                if (m_buffer.size() - headersStart > maxHeaderBytes)
                    return Line::HeadersTooLarge;
                if (!fill())
                    return Line::Closed;
                continue;
            }
            if (nl + 1 - headersStart > maxHeaderBytes)
                return Line::HeadersTooLarge;
            const size_t length = nl - start;
            if (length == 0 || (length == 1 && m_buffer[start] == '\r'))
                return Line::Ready;
            if (++count > maxHeaderCount)
                return Line::HeadersTooLarge;
            start = nl + 1;
        }
    }

    // One line of a body's framing (a chunk size, a trailer), without its line end; false
    // when the connection ends or the line is longer than `maxLength`.
    bool readLine(std::string &line, size_t maxLength)
    {
        line.clear();
        for (;;) {
            const size_t nl = m_buffer.find('\n', m_pos);
            if (nl != std::string::npos) {
                line.assign(m_buffer, m_pos, nl - m_pos);
                m_pos = nl + 1;
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                return line.size() <= maxLength;
            }
            if (buffered() > maxLength || !fill())
                return false;
        }
    }

    // Drops the next `n` bytes of the connection.
    bool skip(size_t n)
    {
        while (n > 0) {
            if (buffered() == 0 && !fill())
                return false;
            const size_t take = std::min(n, buffered());
            m_pos += take;
            n -= take;
            if (m_pos == m_buffer.size()) {
                m_buffer.clear();
                m_pos = 0;
            }
        }
        return true;
    }

    // A request line longer than the library takes shows it the target "/"; the real
    // target waits in takeLongTarget().
    void shortenRequestLine()
    {
        const size_t nl = m_buffer.find('\n', m_pos);
        if (nl == std::string::npos || nl - m_pos + 1 <= kLibraryLineLimit)
            return;
        const size_t first = m_buffer.find(' ', m_pos);
        size_t last = m_buffer.rfind(' ', nl);
        if (first == std::string::npos || last == std::string::npos || last <= first)
            return;
        m_longTarget = m_buffer.substr(first + 1, last - first - 1);
        // Rebuilt rather than replaced in place (GCC 12 warns falsely on that replace).
        m_buffer = m_buffer.substr(0, first + 1) + '/' + m_buffer.substr(last);
    }

    std::string takeLongTarget() { return std::exchange(m_longTarget, {}); }

    // A request line past the cap: its first `keep` bytes of target are kept in
    // takeLongTarget(), the rest of the line is read and dropped (at most `dropLimit` bytes),
    // and the line becomes "<method> / HTTP/1.1" so that its headers and body are read as
    // usual. False when the line does not end within the limit or the connection ends.
    bool dropLongRequestLine(size_t keep, size_t dropLimit)
    {
        const size_t space = m_buffer.find(' ', m_pos);
        if (space == std::string::npos)
            return false;
        const std::string method = m_buffer.substr(m_pos, space - m_pos);
        const size_t targetEnd = m_buffer.find_first_of(" \r\n", space + 1);
        const size_t available = (targetEnd == std::string::npos ? m_buffer.size() : targetEnd) - (space + 1);
        m_longTarget = m_buffer.substr(space + 1, std::min(keep, available));
        size_t dropped = 0;
        for (;;) {
            const size_t nl = m_buffer.find('\n', m_pos);
            if (nl != std::string::npos) {
                m_buffer = method + " / HTTP/1.1\r\n" + m_buffer.substr(nl + 1);
                m_pos = 0;
                return true;
            }
            dropped += buffered();
            m_buffer.clear();
            m_pos = 0;
            if (dropped > dropLimit || !fill()) {
                m_longTarget.clear();
                return false;
            }
        }
    }

    enum class Fill { Data, Empty, Closed };

    // Appends what the socket has now, without waiting.
    Fill fillNow()
    {
        if (m_pos > 0 && m_pos == m_buffer.size()) {
            m_buffer.clear();
            m_pos = 0;
        }
        char chunk[16384];
        for (;;) {
            const ssize_t n = ::recv(m_sock, chunk, sizeof chunk, MSG_DONTWAIT);
            if (n > 0) {
                m_buffer.append(chunk, size_t(n));
                return Fill::Data;
            }
            if (n < 0 && errno == EINTR)
                continue;
            return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? Fill::Empty : Fill::Closed;
        }
    }

private:
    bool fill()
    {
        Fill got = fillNow();
        if (got == Fill::Empty && pollOne(m_sock, POLLIN, m_readMs) > 0)
            got = fillNow();
        return got == Fill::Data;
    }

    int m_sock;
    int m_readMs;
    int m_writeMs;
    std::string m_buffer;
    size_t m_pos = 0;
    std::string m_longTarget;
};

// Threads made as connections need them, up to a cap; idle ones beyond a few go away.
class ConnectionThreads final : public httplib::TaskQueue {
public:
    ConnectionThreads(size_t idleKept, size_t maxThreads)
        : m_idleKept(idleKept), m_max(std::max<size_t>(1, maxThreads))
    {
    }

    void enqueue(std::function<void()> fn) override
    {
        std::lock_guard lock(m_lock);
        m_jobs.push_back(std::move(fn));
        // Every waiting job has a thread: an idle one, or a new one while under the cap.
        if (m_jobs.size() > m_idle && m_threads < m_max) {
            ++m_threads;
            std::thread([this] { work(); }).detach();
        } else {
            m_work.notify_one();
        }
    }

    void shutdown() override
    {
        std::unique_lock lock(m_lock);
        m_stopping = true;
        m_work.notify_all();
        m_gone.wait(lock, [&] { return m_threads == 0; });
    }

private:
    void work()
    {
        std::unique_lock lock(m_lock);
        bool retire = false;
        for (;;) {
            while (m_jobs.empty() && !m_stopping && !retire) {
                ++m_idle;
                const bool woken = m_work.wait_for(lock, std::chrono::seconds(60), [&] {
                    return !m_jobs.empty() || m_stopping;
                });
                --m_idle;
                retire = !woken && m_threads > m_idleKept;
            }
            if (m_jobs.empty())
                break;
            std::function<void()> job = std::move(m_jobs.front());
            m_jobs.pop_front();
            lock.unlock();
            job();
            job = nullptr;
            lock.lock();
        }
        --m_threads;
        if (m_threads == 0)
            m_gone.notify_all();
    }

    const size_t m_idleKept;
    const size_t m_max;
    std::mutex m_lock;
    std::condition_variable m_work;
    std::condition_variable m_gone;
    std::deque<std::function<void()>> m_jobs;
    size_t m_threads = 0;
    size_t m_idle = 0;
    bool m_stopping = false;
};

QString bindError(int port, int err)
{
    QString reason;
    switch (err) {
    case EADDRINUSE:
        reason = QStringLiteral("el puerto ya está en uso");
        break;
    case EACCES:
        reason = QStringLiteral("no hay permiso para usar el puerto");
        break;
    case EADDRNOTAVAIL:
        reason = QStringLiteral("la dirección no existe en este equipo");
        break;
    default:
        reason = QString::fromLocal8Bit(std::strerror(err));
        break;
    }
    return QStringLiteral("No se pudo abrir el puerto ") + QString::number(port) +
           QStringLiteral(": ") + reason + u'.';
}

// A request the listener answers itself (a malformed or too large body), by its status;
// 0 for none. One connection is on one thread at a time.
thread_local int t_refusal = 0;
// The request being answered came with a target past the cap; its beginning is its target.
thread_local bool t_targetTooLong = false;

// What of a target past the cap is kept to name the method it calls, and how much of such a
// line is read and dropped so that the answer reaches the client before the connection ends.
constexpr std::size_t kLongTargetKept = 4096;
constexpr std::size_t kLongLineDropLimit = 64 * 1024 * 1024;

std::string lowered(std::string text)
{
    for (char &c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Reads and drops the body of `req` (by Content-Length or chunked); 0 when it was read whole,
// otherwise the status the request is refused with (the connection is closed after it).
int discardBody(ConnectionStream &stream, httplib::Request &req, size_t maxPayload)
{
    auto valuesOf = [&req](const char *name) {
        std::vector<std::string> values;
        for (auto [at, end] = req.headers.equal_range(name); at != end; ++at)
            values.push_back(at->second);
        return values;
    };
    const std::vector<std::string> encodings = valuesOf("Transfer-Encoding");
    const std::vector<std::string> lengths = valuesOf("Content-Length");
    const bool waits = lowered(req.get_header_value("Expect")) == "100-continue";
    req.headers.erase("Expect");
    const bool chunked = !encodings.empty();
    const bool sized = !lengths.empty();
    if (!chunked && !sized)
        return 0;
    // Both framings at once, or a length given twice, is how one request hides another.
    if (chunked && sized)
        return 400;
    // A client that waits for leave to send its body gets it once the body may come (here,
    // not from the library, which would give it to a refused body too).
    auto letBodyCome = [&stream, waits] {
        if (waits) {
            static const char goOn[] = "HTTP/1.1 100 Continue\r\n\r\n";
            stream.write(goOn, sizeof goOn - 1);
        }
    };
    if (sized) {
        if (lengths.size() != 1)
            return 400;
        const std::string &text = lengths.front();
        if (text.empty() || text.size() > 18 ||
            !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return 400;
        const size_t length = std::stoull(text);
        if (length > maxPayload)
            return 413;
        letBodyCome();
        return stream.skip(length) ? 0 : 400;
    }
    if (encodings.size() != 1 || lowered(encodings.front()) != "chunked")
        return 501;
    letBodyCome();
    size_t total = 0;
    std::string line;
    for (;;) {
        if (!stream.readLine(line, 1024))
            return 400;
        const std::string digits = line.substr(0, line.find(';'));
        if (digits.empty() || digits.size() > 15 || !std::all_of(digits.begin(), digits.end(), [](char c) {
                return std::isxdigit(static_cast<unsigned char>(c)) != 0;
            }))
            return 400;
        const size_t size = std::stoull(digits, nullptr, 16);
        if (size == 0)
            break;
        total += size;
        if (total > maxPayload)
            return 413;
        if (!stream.skip(size) || !stream.readLine(line, 2) || !line.empty())
            return 400;
    }
    // Trailer lines up to the empty one.
    for (size_t trailers = 0;; ++trailers) {
        if (!stream.readLine(line, 8192) || trailers > 100)
            return 400;
        if (line.empty())
            return 0;
    }
}

// The listen backlog: the system's maximum (the library asks for 5).
int listenBacklog()
{
    int backlog = SOMAXCONN;
    if (FILE *f = std::fopen("/proc/sys/net/core/somaxconn", "r")) {
        int value = 0;
        if (std::fscanf(f, "%d", &value) == 1 && value > backlog)
            backlog = value;
        std::fclose(f);
    }
    return backlog;
}

} // namespace

// The library's server with our connection loop: the same keep-alive rules, our stream.
class ListenerServer final : public httplib::Server {
public:
    explicit ListenerServer(const ListenerOptions &options) : m_options(options) {}

private:
    bool process_and_close_socket(socket_t sock) override
    {
        const int yes = 1;
        ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        ConnectionStream stream(sock, toMs(read_timeout_sec_, read_timeout_usec_),
                                toMs(write_timeout_sec_, write_timeout_usec_));
        bool ok = false;
        size_t count = keep_alive_max_count_;
        while (count > 0 && waitForRequest(stream)) {
            auto line = stream.prefetchHead(m_options.maxRequestLine, m_options.maxHeaderBytes,
                                            m_options.maxHeaderCount);
            if (line == ConnectionStream::Line::Closed)
                break;
            // A target past the cap is answered by the handler as such (the method's error
            // form), from its beginning, and the connection is closed after the answer.
            const bool tooLong = line == ConnectionStream::Line::TooLong;
            if (tooLong) {
                if (!stream.dropLongRequestLine(kLongTargetKept, kLongLineDropLimit))
                    break;
                line = stream.prefetchHead(m_options.maxRequestLine, m_options.maxHeaderBytes,
                                           m_options.maxHeaderCount);
                if (line == ConnectionStream::Line::Closed)
                    break;
            }
            if (line == ConnectionStream::Line::HeadersTooLarge) {
                static const char tooLarge[] = "HTTP/1.1 431 Request Header Fields Too Large\r\n"
                                               "Connection: close\r\nContent-Length: 0\r\n\r\n";
                stream.write(tooLarge, sizeof tooLarge - 1);
                break;
            }
            if (!tooLong)
                stream.shortenRequestLine();
            bool closed = false;
            t_refusal = 0;
            t_targetTooLong = tooLong;
            ok = process_request(stream, count == 1, closed, [this, &stream](httplib::Request &req) {
                std::string target = stream.takeLongTarget();
                if (!target.empty()) {
                    req.path = target.substr(0, target.find('?'));
                    req.target = std::move(target);
                }
                t_refusal = discardBody(stream, req, m_options.maxPayload);
            });
            const bool refused = t_refusal != 0;
            t_refusal = 0;
            t_targetTooLong = false;
            if (!ok || closed || refused || tooLong)
                break;
            --count;
        }
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
        return ok;
    }

    // Waits for the next request of a kept-alive connection, giving up after the keep-alive
    // timeout or when the server stops.
    bool waitForRequest(ConnectionStream &stream) const
    {
        if (stream.buffered() > 0)
            return true;
        switch (stream.fillNow()) {
        case ConnectionStream::Fill::Data:
            return true;
        case ConnectionStream::Fill::Closed:
            return false;
        case ConnectionStream::Fill::Empty:
            break;
        }
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::seconds(keep_alive_timeout_sec_);
        while (svr_sock_ != INVALID_SOCKET) {
            const int r = pollOne(stream.socket(), POLLIN, 100);
            if (r != 0)
                return r > 0;
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
        }
        return false;
    }

public:
    // The backlog the library set is widened once the port is bound.
    bool widenBacklog() { return ::listen(svr_sock_, listenBacklog()) == 0; }

private:
    const ListenerOptions &m_options;
};

struct HttpListener::Impl {
    Impl(Handler h, ListenerOptions o) : handler(std::move(h)), options(std::move(o)), server(options) {}
    Handler handler;
    ListenerOptions options;
    ListenerServer server;
    std::thread thread;
    std::atomic<bool> active{false};
};

HttpListener::HttpListener(Handler handler, ListenerOptions options)
    : m_impl(std::make_unique<Impl>(std::move(handler), std::move(options)))
{
    Impl &impl = *m_impl;
    httplib::Server &s = impl.server;
    const ListenerOptions &o = impl.options;
    s.new_task_queue = [&o] { return new ConnectionThreads(o.idleThreads, o.maxThreads); };
    s.set_keep_alive_max_count(o.keepAliveMaxCount);
    s.set_keep_alive_timeout(o.keepAliveTimeoutSec);
    s.set_read_timeout(o.readTimeoutSec, 0);
    s.set_write_timeout(o.writeTimeoutSec, 0);
    s.set_payload_max_length(o.maxPayload);
    s.set_tcp_nodelay(true);
    // SO_REUSEADDR only: the library's default SO_REUSEPORT would let a second server
    // share the port instead of failing to start.
    s.set_socket_options([](socket_t sock) {
        const int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    s.set_pre_routing_handler([&impl](const httplib::Request &req, httplib::Response &res) {
        if (t_refusal != 0) {
            res.status = t_refusal;
            res.set_header("Connection", "close");
            return httplib::Server::HandlerResponse::Handled;
        }
        WebRequest request;
        request.method = req.method;
        request.target = req.target;
        request.pragma = req.get_header_value("Pragma");
        request.targetTooLong = t_targetTooLong;
        if (t_targetTooLong)
            res.set_header("Connection", "close");
        WebResponse response;
        try {
            response = impl.handler(request);
        } catch (...) {
            response = WebResponse{};
            response.status = 500;
        }
        res.status = response.status;
        for (auto &[name, value] : response.headers)
            res.set_header(name, value);
        res.set_header("Content-Type",
                       response.contentType.empty() ? std::string("text/html") : response.contentType);
        res.body = std::move(response.body);
        return httplib::Server::HandlerResponse::Handled;
    });
}

HttpListener::~HttpListener()
{
    stop();
}

bool HttpListener::start(int port, QString *error)
{
    if (m_impl->active)
        return true;
    errno = 0;
    if (!m_impl->server.bind_to_port(m_impl->options.host, port)) {
        if (error)
            *error = bindError(port, errno ? errno : EADDRINUSE);
        return false;
    }
    m_impl->server.widenBacklog();
    m_port = port;
    m_impl->active = true;
    m_impl->thread = std::thread([impl = m_impl.get()] {
        impl->server.listen_after_bind();
        impl->active = false;
    });
    // Serving once the library says so: a stop() before that would be lost.
    while (!m_impl->server.is_running() && m_impl->active)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void HttpListener::stop()
{
    if (!m_impl->thread.joinable())
        return;
    m_impl->server.stop();
    m_impl->thread.join();
    m_impl->active = false;
}

bool HttpListener::isActive() const
{
    return m_impl->active;
}

} // namespace server
