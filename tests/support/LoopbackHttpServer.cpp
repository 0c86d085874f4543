/*
 * Runs an HTTP server on a loopback port the kernel picks, handling one connection at a time. The
 * constructor binds the socket and starts a thread in serve(), which polls the listening socket,
 * accepts a client and passes it to answer(). answer() gets the path from readRequest(), chooses a
 * reply by the path's first segment, and then either sends a whole response with sendAll() or
 * keeps the socket open in holdUntilClientLeaves(). Every wait polls in pollMs steps and checks
 * the atomic stopping flag, so stop() can join the thread soon after it is called. The request
 * count is raised under the mutex, so waitForRequests() can block on it.
 */
#include "support/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace
{
constexpr int pollMs = 20;           // how often a wait looks at the stop flag
constexpr int requestTimeoutMs = 3000;
// Limit on header bytes buffered before a request is dropped. It is checked before each read, so
// the buffer can pass it by at most one 1024-byte read.
constexpr size_t maxRequestBytes = 16384;
constexpr size_t endlessChunkBytes = 8192;

// Content-Length always matches the body, and Connection: close tells the client the socket ends
// after the reply; a body of "{}" gives Content-Length: 2.
std::string response (const std::string& statusLine, const std::string& headers, const std::string& body)
{
    // A header before the others, as real servers send: JUCE's curl client drops the first header line.
    return "HTTP/1.1 " + statusLine + "\r\nServer: loopback-test\r\n" + headers + "Content-Length: " + std::to_string (body.size())
           + "\r\nConnection: close\r\n\r\n" + body;
}

// Returns the path's first non-empty segment. "/json/version.json" gives "json", "//raw" gives
// "raw", and "/" or "" gives an empty string, which falls to the final 404 branch of answer().
std::string firstSegment (const std::string& path)
{
    const auto start = path.find_first_not_of ('/');
    if (start == std::string::npos)
        return {};
    const auto end = path.find ('/', start);
    return path.substr (start, end == std::string::npos ? std::string::npos : end - start);
}
} // namespace

LoopbackHttpServer::LoopbackHttpServer (std::string v) : version (std::move (v))
{
    listenSocket = ::socket (AF_INET, SOCK_STREAM, 0);
    // On any setup failure listenSocket ends at -1, no thread starts, and isListening() reports
    // false.
    if (listenSocket < 0)
        return;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port, and getsockname below reads back which one it
    // chose.
    address.sin_port = 0;
    socklen_t length = sizeof (address);
    if (::bind (listenSocket, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0
        || ::listen (listenSocket, 8) != 0
        || ::getsockname (listenSocket, reinterpret_cast<sockaddr*> (&address), &length) != 0)
    {
        ::close (listenSocket);
        // Reset so the destructor does not close the descriptor a second time.
        listenSocket = -1;
        return;
    }
    boundPort = ntohs (address.sin_port);
    thread = std::thread ([this] { serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // The thread is joined before the socket is closed, so serve() never polls a closed
    // descriptor.
    stop();
    if (listenSocket >= 0)
        ::close (listenSocket);
}

void LoopbackHttpServer::stop()
{
    // Set before the join, because every loop on the server thread rechecks it at least once per
    // poll interval. A second call finds the thread no longer joinable and returns.
    stopping = true;
    if (thread.joinable())
        thread.join();
}

std::string LoopbackHttpServer::base (const std::string& route) const
{
    return "http://127.0.0.1:" + std::to_string (boundPort) + "/" + route;
}

bool LoopbackHttpServer::waitForRequests (int count, int timeoutMs)
{
    // This uses the same mutex that readRequest() holds while it raises the count, so a notify
    // cannot fall between the predicate check and the wait.
    std::unique_lock<std::mutex> guard (lock);
    return requestRead.wait_for (guard, std::chrono::milliseconds (timeoutMs),
                                 [this, count] { return requests.load() >= count; });
}

void LoopbackHttpServer::serve()
{
    // Connections are served in turn on this thread, so a held /endless or /stalled client holds
    // back later connections until it leaves or the server stops.
    while (! stopping)
    {
        pollfd waiting { listenSocket, POLLIN, 0 };
        if (::poll (&waiting, 1, pollMs) <= 0)
            continue;
        const int client = ::accept (listenSocket, nullptr, nullptr);
        if (client < 0)
            continue;
        answer (client);
        ::close (client);
    }
}

bool LoopbackHttpServer::readRequest (int client, std::string& path)
{
    std::string request;
    char buffer[1024];
    // Reads until the blank line that ends the headers; any request body is left unread.
    for (int waited = 0; request.find ("\r\n\r\n") == std::string::npos; )
    {
        // waited grows only on idle polls, so a client that keeps sending bytes is stopped by
        // maxRequestBytes rather than by the timeout.
        if (stopping || waited > requestTimeoutMs || request.size() > maxRequestBytes)
            return false;
        pollfd readable { client, POLLIN, 0 };
        if (::poll (&readable, 1, pollMs) <= 0)
        {
            waited += pollMs;
            continue;
        }
        const auto n = ::recv (client, buffer, sizeof (buffer), 0);
        // Zero means the client closed before finishing its headers, and a negative value is an
        // error; either way no request is counted.
        if (n <= 0)
            return false;
        request.append (buffer, (size_t) n);
    }
    // "GET <path> HTTP/1.1"
    const auto first = request.find (' ');
    const auto second = request.find (' ', first + 1);
    if (first == std::string::npos || second == std::string::npos)
        return false;
    // For "GET /json/v.json HTTP/1.1", first is 3 and second is 16, so the path is the 12 bytes
    // "/json/v.json".
    path = request.substr (first + 1, second - first - 1);
    {
        const std::lock_guard<std::mutex> guard (lock);
        // Only requests whose first line parsed are counted, and the count is raised before
        // notify_all so the waiter's predicate sees it.
        ++requests;
    }
    requestRead.notify_all();
    return true;
}

void LoopbackHttpServer::sendAll (int client, const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size() && ! stopping)
    {
        pollfd writable { client, POLLOUT, 0 };
        if (::poll (&writable, 1, pollMs) <= 0)
            continue;
        // MSG_NOSIGNAL stops a client that hung up from raising SIGPIPE in the test process; send
        // returns an error instead.
        const auto n = ::send (client, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += (size_t) n;
    }
}

void LoopbackHttpServer::holdUntilClientLeaves (int client, bool streamBody)
{
    // Cleared first, so clientLeft() stays false while a hold runs and reflects only the latest
    // one.
    leftEarly = false;
    const std::string chunk (endlessChunkBytes, '7');
    while (! stopping)
    {
        // POLLOUT is watched only while streaming; otherwise a writable socket would wake poll at
        // once on every pass.
        pollfd watch { client, (short) (POLLIN | (streamBody ? POLLOUT : 0)), 0 };
        if (::poll (&watch, 1, pollMs) <= 0)
            continue;
        if ((watch.revents & (POLLHUP | POLLERR)) != 0)
            break;
        if ((watch.revents & POLLIN) != 0)
        {
            char byte;
            // Peeking leaves extra request bytes unread; only a zero or failed read ends the hold.
            if (::recv (client, &byte, 1, MSG_PEEK) <= 0)
                break; // the client closed its end
        }
        if (streamBody && (watch.revents & POLLOUT) != 0)
        {
            const auto n = ::send (client, chunk.data(), chunk.size(), MSG_NOSIGNAL);
            if (n <= 0)
                break;
            // Counts bytes the kernel accepted, not bytes the client has read; two full chunks
            // make endlessBytesSent() 16384.
            endlessSent += n;
        }
    }
    // True when a hangup or failed send ended the loop, and false when stop() ended it.
    leftEarly = ! stopping;
}

void LoopbackHttpServer::answer (int client)
{
    std::string path;
    if (! readRequest (client, path))
        return;

    const auto route = firstSegment (path);
    const std::string json = "Content-Type: application/json\r\n";
    const std::string text = "Content-Type: text/plain\r\n";
    // /moved redirects to the /json route on this same server, and /loop redirects to the exact
    // path just requested, so a client that follows it repeats the same request without end.
    if (route == "json")
        sendAll (client, response ("200 OK", json, "{\"version\": \"" + version + "\"}"));
    else if (route == "text")
        sendAll (client, response ("200 OK", text, version + "\n\n- release notes\n- more notes\n"));
    else if (route == "raw")
        sendAll (client, response ("200 OK", text, rawBody));
    else if (route == "missing")
        sendAll (client, response ("404 Not Found", "Content-Type: text/html\r\n",
                                   "<html><body><h1>404 Not Found</h1></body></html>"));
    else if (route == "to-file")
        sendAll (client, response ("302 Found", "Location: file:///etc/passwd\r\n", ""));
    else if (route == "moved")
        sendAll (client, response ("301 Moved Permanently", "Location: /json/version.json\r\n", ""));
    else if (route == "loop")
        sendAll (client, response ("302 Found", "Location: " + path + "\r\n", ""));
    else if (route == "endless")
    {
        // No Content-Length is sent, so only the connection closing marks the end of the body.
        // /stalled calls the same hold with streamBody false, so it reads the request and sends
        // nothing.
        sendAll (client, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n");
        holdUntilClientLeaves (client, true);
    }
    else if (route == "stalled")
        holdUntilClientLeaves (client, false);
    else
        sendAll (client, response ("404 Not Found", text, "no such route"));
}
