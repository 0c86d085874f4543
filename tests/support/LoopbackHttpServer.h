#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A small HTTP/1.1 server on 127.0.0.1 (an ephemeral port) for the update check's tests. Each request is answered
// by the first path segment:
//   /json/...     200, {"version":"<version>"}          /text/...   200, "<version>" and release notes
//   /missing/...  404 with an HTML page                  /to-file/... 302 to file:///etc/passwd
//   /moved/...    301 to /json/version.json here         /loop/...   302 to itself (endless redirects)
//   /endless/...  200 with a body that never ends (until the client leaves or the server stops)
//   /stalled/...  reads the request and never answers (until the server stops)
//   /raw/...      200 with rawBody as it stands
// The server answers one connection at a time, on a thread of its own; every wait it makes is bounded, so stopping
// it ends within a fraction of a second.
class LoopbackHttpServer final
{
public:
    explicit LoopbackHttpServer (std::string version = "1.1.4");
    ~LoopbackHttpServer(); // stops the thread and closes every socket
    void stop(); // stops the thread early, so its counts are final; idempotent

    bool isListening() const { return listenSocket >= 0; }
    int port() const { return boundPort; }
    // "http://127.0.0.1:<port>/<route>"
    std::string base (const std::string& route) const;

    // Waits up to timeoutMs until this many requests have been read; true when they have.
    bool waitForRequests (int count, int timeoutMs);
    int requestsRead() const { return requests.load(); }
    // Bytes the endless body has sent so far.
    long long endlessBytesSent() const { return endlessSent.load(); }
    // Whether the last endless or stalled client went away (its socket closed) before the server stopped.
    bool clientLeft() const { return leftEarly.load(); }

    std::string rawBody;

private:
    void serve();
    void answer (int client);
    bool readRequest (int client, std::string& path);
    void sendAll (int client, const std::string& bytes);
    void holdUntilClientLeaves (int client, bool streamBody);

    const std::string version;
    int listenSocket = -1;
    int boundPort = 0;
    std::atomic<bool> stopping { false };
    std::atomic<int> requests { 0 };
    std::atomic<long long> endlessSent { 0 };
    std::atomic<bool> leftEarly { false };
    std::mutex lock;
    std::condition_variable requestRead;
    std::thread thread;
};
