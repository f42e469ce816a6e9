#pragma once
// The HTTP listener of the server (`FServer`): cpp-httplib, one connection on one thread
// at a time, with threads made on demand so that idle keep-alive phones never starve the
// others, and request targets far longer than the library's own limit (the lots list of
// the counting app travels base64 in the path). Every request body is read (and dropped:
// no method takes one) before the answer, so that a connection never takes a body for the
// next request.
#include "web_types.h"

#include <QString>
#include <cstddef>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

namespace server {

struct ListenerOptions {
    std::string host = "0.0.0.0";           // all local addresses
    std::size_t maxThreads = 1024;          // connections served at once
    std::size_t idleThreads = 8;            // threads kept waiting for connections
    std::size_t keepAliveMaxCount = 1000;   // requests on one connection
    std::time_t keepAliveTimeoutSec = 5;    // an idle connection is closed after this
    std::time_t readTimeoutSec = 5;
    std::time_t writeTimeoutSec = 5;
    // "GET <target> HTTP/1.1" at most; beyond, the handler answers the target's beginning
    // marked as too long.
    std::size_t maxRequestLine = 1024 * 1024;
    std::size_t maxHeaderBytes = 64 * 1024;     // the header lines of one request; 431 beyond
    std::size_t maxHeaderCount = 100;           // header lines of one request; 431 beyond
    std::size_t maxPayload = 1024 * 1024;       // request bodies; 413 beyond
};

class HttpListener {
public:
    using Handler = std::function<WebResponse(const WebRequest &)>;

    explicit HttpListener(Handler handler, ListenerOptions options = {});
    ~HttpListener();
    HttpListener(const HttpListener &) = delete;
    HttpListener &operator=(const HttpListener &) = delete;

    // Binds the port and starts serving on a thread of its own. False with a Spanish reason
    // when the port cannot be bound (in use, not allowed, ...).
    bool start(int port, QString *error);
    // Stops accepting, ends the connections and waits for their threads.
    void stop();
    bool isActive() const;
    int port() const { return m_port; }

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
    int m_port = 0;
};

} // namespace server
