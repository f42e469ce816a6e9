#pragma once
// One HTTP request as the web module sees it, and its answer; the listener translates
// them to and from the wire.
#include <string>
#include <utility>
#include <vector>

namespace server {

struct WebRequest {
    std::string method;     // "GET", "POST", ...
    std::string target;     // the raw request target, percent-encoded as sent
    std::string pragma;     // the "Pragma" header, empty when none
    // The target passed the listener's cap: `target` holds only its beginning, and the
    // request is answered without being run.
    bool targetTooLong = false;
};

struct WebResponse {
    int status = 200;
    std::string contentType;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

} // namespace server
