#include "tests/dav/integration/CyrusServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

namespace orvane::test {
namespace {

constexpr char kMaster[] = "/usr/sbin/cyrmaster";
constexpr char kSaslPasswd[] = "/usr/sbin/saslpasswd2";
constexpr char kHttpd[] = "/usr/lib/cyrus/bin/httpd";
constexpr char kServerName[] = "orvane-test";  // the fixture's servername, also the users' realm

// A fixture with @DIR@, @IMAP@ and @HTTP@ filled in, written to `to`.
void WriteFromFixture(const std::string& fixture, const std::string& to, const std::string& folder, int imap,
                      int http) {
    std::ifstream in(FixtureFolder() + "/" + fixture);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    text = std::regex_replace(text, std::regex("@DIR@"), folder);
    text = std::regex_replace(text, std::regex("@IMAP@"), std::to_string(imap));
    text = std::regex_replace(text, std::regex("@HTTP@"), std::to_string(http));
    std::ofstream(to) << text;
}

bool AddUser(const std::string& folder, const char* user, const char* password) {
    const std::string command = std::string("echo '") + password + "' | " + kSaslPasswd + " -p -c -f " + folder +
                                "/sasldb2 -u " + kServerName + " " + user;
    return std::system(command.c_str()) == 0;
}

// Cyrus runs as its own user: as root cyrmaster drops to `cyrus`, which gets the whole folder;
// any other user is named as Cyrus's user in the config.
bool SetCyrusUser(const std::filesystem::path& folder) {
    if (geteuid() != 0) {
        const passwd* self = getpwuid(geteuid());
        if (self == nullptr) return false;
        std::ofstream(folder / "imapd.conf", std::ios::app) << "cyrus_user: " << self->pw_name << "\n";
        return true;
    }
    const passwd* cyrus = getpwnam("cyrus");
    if (cyrus == nullptr) return false;
    if (chown(folder.c_str(), cyrus->pw_uid, cyrus->pw_gid) != 0) return false;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (chown(entry.path().c_str(), cyrus->pw_uid, cyrus->pw_gid) != 0) return false;
    }
    return true;
}

// What the server sends until a line starting with `tag` (or the connection ends).
std::string ReadUntilTagged(int fd, const std::string& tag) {
    std::string received;
    char buffer[1024];
    while (received.find("\r\n" + tag + " ") == std::string::npos && received.rfind(tag + " ", 0) != 0) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        received.append(buffer, static_cast<size_t>(n));
    }
    return received;
}

// One IMAP LOGIN: Cyrus makes the user's mailbox on the first one, and CalDAV needs it.
std::string LogInOverImap(int port, const char* user, const char* password) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return "no socket";
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        char greeting[1024];
        const ssize_t n = read(fd, greeting, sizeof greeting);
        const std::string login = std::string("a LOGIN ") + user + " " + password + "\r\nb LOGOUT\r\n";
        if (n > 0 && write(fd, login.data(), login.size()) == static_cast<ssize_t>(login.size())) {
            answer = ReadUntilTagged(fd, "a");
        }
    }
    close(fd);
    return answer.find("a OK") != std::string::npos ? std::string() : "IMAP login failed: " + answer;
}

}  // namespace

bool CyrusAvailable() {
    return ServerAvailable(kMaster) && ServerAvailable(kHttpd) && ServerAvailable(kSaslPasswd);
}

std::string StartCyrus(const TempFolder& folder, ServerProcess& server) {
    const std::string dir = folder.Str();
    for (const char* sub : {"config", "run/proc", "run/lock", "spool", "sieve"}) {
        std::filesystem::create_directories(folder.Path() / sub);
    }
    const int imap = FreePort();
    const int http = FreePort();
    WriteFromFixture("cyrus-imapd.conf", dir + "/imapd.conf", dir, imap, http);
    WriteFromFixture("cyrus.conf", dir + "/cyrus.conf", dir, imap, http);
    if (!AddUser(dir, "alice", "secret")) return "saslpasswd2 failed";
    if (!SetCyrusUser(folder.Path())) return "cannot set the user Cyrus runs as";
    const std::string started = server.StartOnPort(
        {kMaster, "-D", "-C", dir + "/imapd.conf", "-M", dir + "/cyrus.conf", "-p", dir + "/master.pid"}, dir + "/log",
        http, std::chrono::seconds(30));
    if (!started.empty()) return started;
    return LogInOverImap(imap, "alice", "secret");
}

}  // namespace orvane::test
