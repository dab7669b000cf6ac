#pragma once
// A CalDAV server started by a test on 127.0.0.1: its output goes to a log file, the port is
// read from its "Listening on" line (or given up front to a server that prints none), and it is
// stopped by its process id.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace orvane::test {

class ServerProcess {
public:
    ServerProcess() = default;
    ~ServerProcess() { Stop(); }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Starts argv[0] (a full path) and waits, at most `timeout`, for "Listening on ...:PORT".
    // Returns an empty text, or what went wrong with the server's output.
    std::string Start(const std::vector<std::string>& argv, const std::string& logPath, std::chrono::seconds timeout);
    // Starts a server that listens on `port` and waits, at most `timeout`, until it takes a connection.
    std::string StartOnPort(const std::vector<std::string>& argv, const std::string& logPath, int port,
                            std::chrono::seconds timeout);
    void Stop();
    int Port() const { return port_; }

private:
    // Starts argv[0] and waits until `ready` gives a port, the process exits or the time is up.
    std::string Launch(const std::vector<std::string>& argv, const std::string& logPath, std::chrono::seconds timeout,
                       const std::function<int()>& ready);

    pid_t pid_ = -1;
    int port_ = 0;
};

// A port on 127.0.0.1 that nothing listened on a moment ago, for servers that need one named.
int FreePort();

// The folder of the integration fixtures (tests/dav/fixtures).
std::string FixtureFolder();

// Whether a program exists; integration tests are skipped without their server, except on CI.
bool ServerAvailable(const std::string& path);

}  // namespace orvane::test
