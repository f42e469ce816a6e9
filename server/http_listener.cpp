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

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace server {
namespace {

// The library answers 414 to request lines above its built-in limit (8192 bytes); longer
// lines are shown to it with the target "/" and the real target is put back before routing.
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

    enum class Line { Ready, Closed, TooLong };

    // Reads until the next request line is in the buffer.
    Line prefetchRequestLine(size_t maxLength)
    {
        size_t searched = m_pos;
        for (;;) {
            const size_t nl = m_buffer.find('\n', searched);
            if (nl != std::string::npos)
                return nl - m_pos + 1 > maxLength ? Line::TooLong : Line::Ready;
            if (buffered() > maxLength)
                return Line::TooLong;
            searched = m_buffer.size();
            if (!fill())
                return Line::Closed;
        }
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
            const auto line = stream.prefetchRequestLine(m_options.maxRequestLine);
            if (line == ConnectionStream::Line::Closed)
                break;
            if (line == ConnectionStream::Line::TooLong) {
                static const char tooLong[] = "HTTP/1.1 414 URI Too Long\r\nConnection: close\r\n"
                                              "Content-Length: 0\r\n\r\n";
                stream.write(tooLong, sizeof tooLong - 1);
                break;
            }
            stream.shortenRequestLine();
            bool closed = false;
            ok = process_request(stream, count == 1, closed, [&stream](httplib::Request &req) {
                std::string target = stream.takeLongTarget();
                if (!target.empty()) {
                    req.path = target.substr(0, target.find('?'));
                    req.target = std::move(target);
                }
            });
            if (!ok || closed)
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
        WebRequest request;
        request.method = req.method;
        request.target = req.target;
        request.pragma = req.get_header_value("Pragma");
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
