// Printing: a finished PDF handed to CUPS, with a bounded wait for the server.
#include <cups/cups.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/report/outputs.h"

namespace sa::report {
namespace {

struct Server {
    std::string host;
    int port = 0;
    std::string text;  // for messages
};

Server serverFor(const PrintOptions& options) {
    Server s;
    // CUPS_SERVER read afresh: libcups keeps the first answer of cupsServer()
    // for the thread's life, so a server named later would go unheard.
    const char* named = std::getenv("CUPS_SERVER");
    s.text = !options.server.empty()      ? options.server
             : named != nullptr && *named ? std::string(named)
                                          : std::string(cupsServer());
    s.host = s.text;
    s.port = ippPort();
    if (s.host.empty() || s.host[0] == '/')
        return s;  // a local socket
    auto colon = s.host.rfind(':');
    auto bracket = s.host.rfind(']');
    bool ipv6 = s.host[0] == '[';
    if (colon != std::string::npos &&
        (ipv6 ? bracket != std::string::npos && colon > bracket : s.host.find(':') == colon)) {
        s.port = std::atoi(s.host.c_str() + colon + 1);
        s.host.resize(colon);
    }
    if (ipv6 && s.host.size() > 2 && s.host.back() == ']')
        s.host = s.host.substr(1, s.host.size() - 2);
    return s;
}

// Stops any request that outlives the timeout instead of waiting on.
int giveUp(http_t*, void*) {
    return 0;
}

}  // namespace

std::optional<std::vector<std::string>> printQueues(const PrintOptions& options) {
    Server server = serverFor(options);
    http_t* http = httpConnect2(server.host.c_str(), server.port, nullptr, AF_UNSPEC,
                                HTTP_ENCRYPTION_IF_REQUESTED, 1, options.timeoutMs, nullptr);
    if (http == nullptr)
        return std::nullopt;
    httpSetTimeout(http, options.timeoutMs / 1000.0, giveUp, nullptr);
    cups_dest_t* dests = nullptr;
    int n = cupsGetDests2(http, &dests);
    if (n == 0 && cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) {
        httpClose(http);
        return std::nullopt;
    }
    std::vector<std::string> queues;
    for (int i = 0; i < n; ++i) {
        if (dests[i].instance != nullptr)
            continue;
        if (dests[i].is_default)
            queues.insert(queues.begin(), dests[i].name);
        else
            queues.push_back(dests[i].name);
    }
    cupsFreeDests(n, dests);
    httpClose(http);
    return queues;
}

int printPdf(const std::string& pdfPath, const PrintOptions& options) {
    Server server = serverFor(options);
    errno = 0;
    http_t* http = httpConnect2(server.host.c_str(), server.port, nullptr, AF_UNSPEC,
                                HTTP_ENCRYPTION_IF_REQUESTED, 1, options.timeoutMs, nullptr);
    int connectError = errno;
    if (http == nullptr)
        throw ReportError("Cannot print: no print server answers at " + server.text + " (" +
                          std::strerror(connectError ? connectError : ETIMEDOUT) + ")");
    httpSetTimeout(http, options.timeoutMs / 1000.0, giveUp, nullptr);
    std::string queue = options.queue;
    if (queue.empty()) {
        cups_dest_t* dests = nullptr;
        int n = cupsGetDests2(http, &dests);
        if (n == 0 && cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) {
            httpClose(http);
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, "%g", options.timeoutMs / 1000.0);
            throw ReportError("Cannot print: the print server at " + server.text +
                              " did not answer within " + seconds + " s");
        }
        cups_dest_t* dest = cupsGetDest(nullptr, nullptr, n, dests);
        if (dest != nullptr)
            queue = dest->name;
        cupsFreeDests(n, dests);
        if (queue.empty()) {
            httpClose(http);
            throw ReportError("Cannot print: no default printer is set up on " + server.text);
        }
    }
    // Print-Job on our own connection, so that the timeout holds throughout.
    std::string uri = "ipp://localhost/printers/" + queue;
    ipp_t* request = ippNewRequest(IPP_OP_PRINT_JOB);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr,
                 options.title.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
                 "application/pdf");
    if (options.copies > 1)
        ippAddInteger(request, IPP_TAG_JOB, IPP_TAG_INTEGER, "copies", options.copies);
    ipp_t* response =
        cupsDoFileRequest(http, request, ("/printers/" + queue).c_str(), pdfPath.c_str());
    int job = 0;
    if (response != nullptr && ippGetStatusCode(response) <= IPP_STATUS_OK_EVENTS_COMPLETE) {
        if (ipp_attribute_t* id = ippFindAttribute(response, "job-id", IPP_TAG_INTEGER))
            job = ippGetInteger(id, 0);
    }
    std::string why = cupsLastErrorString();
    ippDelete(response);
    httpClose(http);
    if (job <= 0)
        throw ReportError("Cannot print to " + queue + " on " + server.text + ": " + why);
    return job;
}

}  // namespace sa::report
