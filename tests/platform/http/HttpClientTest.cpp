// The HTTP client against a scripted loopback peer: what goes on the wire and how answers,
// failures and authentication are read back.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "platform/http/ConnectionErrorHook.h"
#include "platform/http/HttpClient.h"
#include "platform/http/InternetErrors.h"
#include "tests/platform/http/LoopbackPeer.h"

using namespace platform::http;
using orvane::test::HttpReply;
using orvane::test::LoopbackPeer;
using orvane::test::PeerReply;
using orvane::test::PeerRequest;

namespace {

// Drains the answer by alternating QueryDataAvailable and Read, and stops when the client reports
// zero bytes left or returns an error.
std::string ReadAll(HttpRequest& request) {
    std::string out;
    DWORD available = 0;
    while (request.QueryDataAvailable(available) == 0 && available > 0) {
        // Each chunk is sized by the count just reported, but only the `read` bytes that Read
        // filled are appended. A short read therefore adds no padding.
        std::string chunk(available, '\0');
        DWORD read = 0;
        EXPECT_EQ(request.Read(chunk.data(), available, read), 0u);
        out.append(chunk.data(), read);
    }
    return out;
}

// Deflate data written bit by bit: header fields low bit first, Huffman codes high bit first.
class DeflateBits {
public:
    // Writes the low `bits` of `value` least significant bit first, the order deflate uses for
    // block header fields. Field(1, 2) puts a 1 and then a 0 on the stream, which is block type 1.
    void Field(unsigned value, int bits) {
        for (int i = 0; i < bits; ++i) Bit((value >> i) & 1u);
    }
    // Writes the code most significant bit first, as deflate stores Huffman codes. Code(0x71, 8),
    // the literal 'A', emits 0,1,1,1,0,0,0,1.
    void Code(unsigned code, int bits) {
        for (int i = bits - 1; i >= 0; --i) Bit((code >> i) & 1u);
    }
    // Appends the partly filled last byte only when bits are pending; its unused high bits stay
    // zero.
    std::string Finish() { return used_ == 0 ? bytes_ : bytes_ + static_cast<char>(last_); }

private:
    // Packs bits into the current byte from its lowest bit upward and moves the byte to bytes_
    // once eight are in. The first bit written is bit 0 of the first byte.
    void Bit(unsigned bit) {
        last_ |= bit << used_;
        if (++used_ == 8) {
            bytes_ += static_cast<char>(last_);
            last_ = 0;
            used_ = 0;
        }
    }
    // Whole bytes completed so far.
    std::string bytes_;
    // The byte being filled; only its low used_ bits are set.
    unsigned last_ = 0;
    // Bits of last_ in use, from 0 to 7 between calls.
    int used_ = 0;
};

// Appends the four bytes of `value`, lowest first, the byte order of the gzip trailer. For
// example, 0x01020304 becomes 04 03 02 01.
void AppendLittleEndian32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xffu);
}

// Bitwise CRC-32 with the reflected polynomial, starting from all ones and inverted at the end:
// the checksum gzip keeps in its trailer.
std::uint32_t Crc32(const std::string& text) {
    std::uint32_t crc = 0xffffffffu;
    for (unsigned char byte : text) {
        crc ^= byte;
        // `0u - (crc & 1u)` is all ones when the low bit is set and zero otherwise, so the
        // polynomial is XORed in only on those shifts, with no branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A gzip member around deflate data that decodes to `size` bytes with checksum `crc`.
std::string GzipMember(const std::string& deflated, std::uint32_t crc, std::uint32_t size) {
    // The fixed ten-byte gzip header that comes before the deflate data. The explicit length keeps
    // its zero bytes, which would otherwise end the literal early.
    std::string out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
    out += deflated;
    // The trailer is the checksum and then the decoded size, each four bytes little endian.
    AppendLittleEndian32(out, crc);
    AppendLittleEndian32(out, size);
    return out;
}

// `text` (of bytes below 144) gzipped as literals of the fixed Huffman code.
std::string Gzip(const std::string& text) {
    DeflateBits bits;
    bits.Field(1, 1);  // the last block
    bits.Field(1, 2);  // fixed codes
    // In the fixed code, literals 0 to 143 take eight bits, 0x30 plus the value, which is why
    // `text` must stay below 144.
    for (unsigned char byte : text) bits.Code(0x30u + byte, 8);
    // Seven zero bits are the fixed code of the end-of-block symbol, which closes the only block.
    bits.Code(0, 7);  // end of block
    return GzipMember(bits.Finish(), Crc32(text), static_cast<std::uint32_t>(text.size()));
}

// About `size` zero bytes in a few hundred kilobytes: one zero, then copies of 258 bytes at
// distance 1. The checksum is left wrong: the reader must stop long before it.
std::string GzippedZeros(size_t size) {
    DeflateBits bits;
    bits.Field(1, 1);
    bits.Field(1, 2);
    bits.Code(0x30u, 8);
    // After the single literal, each pass adds 258 decoded bytes for 13 bits of input, so the
    // output can pass `size` by up to 257 bytes. For a size of 1000 the loop runs 4 times and
    // decodes 1033 bytes.
    for (size_t made = 1; made < size; made += 258) {
        // In the fixed code 0xc5 is the length symbol for 258, with no extra bits. The five zero
        // bits that follow are distance code 0, a distance of 1, so each copy repeats the zero
        // just written.
        bits.Code(0xc5u, 8);  // length 258
        bits.Code(0, 5);      // distance 1
    }
    bits.Code(0, 7);
    return GzipMember(bits.Finish(), 0, static_cast<std::uint32_t>(size));
}

}  // namespace

// The peer gives every request a 20000-byte 207 with an ETag. The test checks both what the client
// reports and what the peer recorded.
TEST(HttpClient, SendsVerbPathHeadersAndBodyAndReadsTheAnswer) {
    LoopbackPeer peer([](const PeerRequest&) {
        return HttpReply(207, "Multi-Status", std::string(20000, 'x'), "ETag: \"e1\"\r\n");
    });
    auto client = HttpClient::Open("Orvane-Test/1", nullptr);
    ASSERT_TRUE(client);
    HttpConnection connection(*client, "127.0.0.1", peer.Port(), "", "");
    HttpRequest request(connection, "PROPFIND", "/cal/a b/", false, "text/*");
    // The two headers are separated by a bare carriage return, and the peer's record below shows
    // they arrive as two headers.
    request.AddHeaders("Depth: 1\rContent-Type: text/xml");
    // Send takes the body and its length and returns 0 or an Internet error number. Status and
    // headers are readable once it returns.
    ASSERT_EQ(request.Send("<x/>", 4), 0u);

    std::string text;
    EXPECT_EQ(request.QueryStatusCode(text), 0u);
    EXPECT_EQ(text, "207");
    EXPECT_EQ(request.QueryStatusText(text), 0u);
    EXPECT_EQ(text, "Multi-Status");
    // The header name matches regardless of case: the peer sent "ETag" and the query asks for
    // "etag". The value keeps its quotes.
    ASSERT_TRUE(request.QueryHeader("etag", text));
    EXPECT_EQ(text, "\"e1\"");
    EXPECT_EQ(ReadAll(request).size(), 20000u);

    const auto requests = peer.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& r = requests[0];
    EXPECT_EQ(r.method, "PROPFIND");
    // The space in the path goes out percent-encoded, while the slashes stay as they are.
    EXPECT_EQ(r.target, "/cal/a%20b/");
    EXPECT_EQ(r.Header("Depth"), "1");
    EXPECT_EQ(r.Header("Content-Type"), "text/xml");
    // Accept comes from the request's last constructor argument, and User-Agent from the name
    // given to HttpClient::Open.
    EXPECT_EQ(r.Header("Accept"), "text/*");
    EXPECT_EQ(r.Header("User-Agent"), "Orvane-Test/1");
    // The body is sent with no Expect header. With an empty user name, no Authorization header is
    // added.
    EXPECT_FALSE(r.HasHeader("Expect"));
    EXPECT_FALSE(r.HasHeader("Authorization"));
    EXPECT_EQ(r.body, "<x/>");
}

TEST(HttpClient, AnAbsoluteUrlAsPathSendsItsPathToThisServer) {
    LoopbackPeer peer([](const PeerRequest&) { return HttpReply(207, "Multi-Status"); });
    auto client = HttpClient::Open("ua", nullptr);
    HttpConnection connection(*client, "127.0.0.1", peer.Port(), "", "");
    // A path given as an absolute URL, even with an upper-case scheme, loses its scheme and host.
    // Only its encoded path goes to this connection's server.
    HttpRequest absolute(connection, "PROPFIND", "HTTPS://dav.example.com/u/cal a/", false, "text/*");
    ASSERT_EQ(absolute.Send(nullptr, 0), 0u);
    HttpRequest relative(connection, "PROPFIND", "/x/http://y/", false, "text/*");
    ASSERT_EQ(relative.Send(nullptr, 0), 0u);
    const auto requests = peer.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/u/cal%20a/");
    EXPECT_EQ(requests[1].target, "/x/http://y/");
}

TEST(HttpClient, PortZeroAddressesTheSchemesDefaultPortAndAQueryCanBeKept) {
    DWORD error = 0;
    auto client = HttpClient::Open("t", &error);
    ASSERT_TRUE(client);
    // With port 0 the URL takes the default port of the scheme chosen per request: 80 for the
    // plain form, and 443 when the fourth argument, the secure flag, is true.
    HttpConnection connection(*client, "feeds.example.org", 0, "", "");
    EXPECT_EQ(HttpRequest(connection, "GET", "/a", false, nullptr).Url(), "http://feeds.example.org:80/a");
    EXPECT_EQ(HttpRequest(connection, "GET", "/a", true, nullptr).Url(), "https://feeds.example.org:443/a");
    // The sixth argument set to true keeps "?" as the start of a query, while the space in the
    // query value is still encoded as %20.
    EXPECT_EQ(HttpRequest(connection, "GET", "/feed?id=3&x=a b", false, nullptr, true).Url(),
              "http://feeds.example.org:80/feed?id=3&x=a%20b");
    // Without that flag "?" is part of the path and is encoded as %3F, so a file name holding "?"
    // is addressed as itself.
    EXPECT_EQ(HttpRequest(connection, "GET", "/what?.ics", false, nullptr).Url(), "http://feeds.example.org:80/what%3F.ics");
}

TEST(HttpClient, KeepsTheConnectionAliveAndOpensANewOneForANewConnectionObject) {
    LoopbackPeer peer([](const PeerRequest&) { return HttpReply(200, "OK", "a"); });
    auto client = HttpClient::Open("ua", nullptr);
    {
        HttpConnection connection(*client, "127.0.0.1", peer.Port(), "", "");
        // Three requests in turn through one connection object share one socket, so the peer
        // counts a single accepted connection.
        for (int i = 0; i < 3; ++i) {
            HttpRequest request(connection, "GET", "/x", false, "text/*");
            ASSERT_EQ(request.Send(nullptr, 0), 0u);
        }
    }
    EXPECT_EQ(peer.Connections(), 1);
    // A new connection object to the same host and port opens a socket of its own, even from the
    // same client.
    HttpConnection fresh(*client, "127.0.0.1", peer.Port(), "", "");
    HttpRequest request(fresh, "GET", "/x", false, "text/*");
    ASSERT_EQ(request.Send(nullptr, 0), 0u);
    EXPECT_EQ(peer.Connections(), 2);
}

TEST(HttpClient, AnswersABasicChallengeButNeverSendsCredentialsFirst) {
    LoopbackPeer peer([](const PeerRequest& r) {
        // The peer challenges any request without credentials and accepts whatever Authorization
        // header it then receives.
        if (!r.HasHeader("Authorization")) return HttpReply(401, "Unauthorized", "", "WWW-Authenticate: Basic realm=\"x\"\r\n");
        return HttpReply(200, "OK", "in");
    });
    auto client = HttpClient::Open("ua", nullptr);
    HttpConnection connection(*client, "127.0.0.1", peer.Port(), "alice", "secret");
    HttpRequest request(connection, "PUT", "/x.ics", false, "*/*");
    // Send answers the challenge by itself: the caller sees only the final status, while the peer
    // records two requests.
    ASSERT_EQ(request.Send("BEGIN:VCALENDAR", 15), 0u);
    std::string status;
    request.QueryStatusCode(status);
    EXPECT_EQ(status, "200");
    const auto requests = peer.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(requests[0].HasHeader("Authorization"));
    // The retry carries Basic credentials made from the connection's user name and password. The
    // PUT body is sent again with it.
    EXPECT_EQ(requests[1].Header("Authorization"), "Basic YWxpY2U6c2VjcmV0");
    EXPECT_EQ(requests[1].body, "BEGIN:VCALENDAR");
}

TEST(HttpClient, ABodyCutShortFailsTheTransferAndLeavesNothingToRead) {
    LoopbackPeer peer([](const PeerRequest&) {
        // The headers promise 100 bytes, but only the 14 bytes of "<d:multistatus" follow before
        // the answer ends.
        return PeerReply{"HTTP/1.1 207 Multi-Status\r\nContent-Length: 100\r\n\r\n<d:multistatus", true};
    });
    auto client = HttpClient::Open("ua", nullptr);
    HttpConnection connection(*client, "127.0.0.1", peer.Port(), "", "");
    HttpRequest request(connection, "REPORT", "/", false, "text/*");
    // Send reads the body before it returns, so the short body is caught there and reported as an
    // aborted connection.
    EXPECT_EQ(request.Send("<x/>", 4), ERROR_INTERNET_CONNECTION_ABORTED);
    // Starting at 1 shows that QueryDataAvailable writes 0 rather than leaving the variable alone:
    // none of the partial body is offered.
    DWORD available = 1;
    EXPECT_EQ(request.QueryDataAvailable(available), 0u);
    EXPECT_EQ(available, 0u);
}

TEST(HttpClient, TransportFailuresGiveInternetErrorNumbers) {
    auto client = HttpClient::Open("ua", nullptr);
    int closedPort;
    {
        LoopbackPeer peer([](const PeerRequest&) { return PeerReply{}; });
        // The port is kept so it can be dialled again after this peer and its listener are gone at
        // the end of the block.
        closedPort = peer.Port();
        HttpConnection connection(*client, "127.0.0.1", peer.Port(), "", "");
        HttpRequest request(connection, "GET", "/", false, "text/*");
        EXPECT_EQ(request.Send(nullptr, 0), ERROR_HTTP_INVALID_SERVER_RESPONSE);  // dropped unanswered
        std::string status;
        // After a failed Send, no status code can be read.
        EXPECT_NE(request.QueryStatusCode(status), 0u);
    }
    // Nothing listens on the old port any more, so the connect itself fails. This gives a
    // different number from the dropped answer above.
    HttpConnection connection(*client, "127.0.0.1", closedPort, "", "");
    HttpRequest request(connection, "GET", "/", false, "text/*");
    EXPECT_EQ(request.Send(nullptr, 0), ERROR_INTERNET_CANNOT_CONNECT);
}

TEST(HttpClient, ALateAnswerIsWaitedForButATricklingBodyOrEndlessSilenceTimesOut) {
    using namespace std::chrono_literals;
    // The limits in force before the test, which must allow at least ten minutes for the first
    // byte.
    const TransferLimits production = CurrentTransferLimits();
    EXPECT_GE(production.firstByte, 10min);
    // The same rules on a shorter clock.
    struct Restore {
        TransferLimits limits;
        ~Restore() { SetTransferLimits(limits); }
    } restore{production};
    // firstByte bounds the wait for the answer to start. Once data flows, each one-second window
    // must carry at least 1024 bytes a second, as the cases below show.
    TransferLimits limits;
    limits.firstByte = 3s;
    limits.floorBytesPerSecond = 1024;
    limits.window = 1s;
    SetTransferLimits(limits);

    std::atomic<bool> done{false};
    // Sleeps in 20 ms steps up to `most` and returns early once `done` is set, so the handler does
    // not keep running long after the client gives up.
    const auto pause = [&done](std::chrono::milliseconds most) {
        for (auto waited = 0ms; waited < most && !done; waited += 20ms) std::this_thread::sleep_for(20ms);
    };
    LoopbackPeer peer([&](const PeerRequest& r) {
        if (r.target == "/late") {
            pause(1500ms);  // longer than the window: a first byte is not held to the floor
            return HttpReply(207, "Multi-Status", std::string(5000, 'x'));
        }
        if (r.target == "/silent") {
            pause(10000ms);
            return HttpReply(207, "Multi-Status", "<x/>");
        }
        // The answer starts at once, then runs at 10 bytes a second for 6 seconds.
        PeerReply reply{"HTTP/1.1 207 Multi-Status\r\nContent-Length: 64\r\n\r\n<d:m", false};
        // The 4 body bytes sent at once plus 60 trickled bytes, 100 ms apart, make up the 64 the
        // header promises.
        reply.trickle = std::string(60, 'x');
        reply.trickleGap = 100ms;
        return reply;
    });
    auto client = HttpClient::Open("ua", nullptr);
    ASSERT_TRUE(client);
    std::chrono::steady_clock::duration took{};
    // Each call uses a fresh connection object and records in `took` how long Send ran, including
    // the time spent reading the body.
    const auto send = [&](const char* path) {
        HttpConnection connection(*client, "127.0.0.1", peer.Port(), "", "");
        HttpRequest request(connection, "REPORT", path, false, "text/*");
        const auto start = std::chrono::steady_clock::now();
        const DWORD result = request.Send("<x/>", 4);
        took = std::chrono::steady_clock::now() - start;
        return result;
    };
    // 1.5 s of silence is within the 3 s first-byte limit, so the late answer succeeds.
    EXPECT_EQ(send("/late"), 0u);
    EXPECT_EQ(send("/trickle"), ERROR_INTERNET_TIMEOUT);
    // The trickle must be cut after about one window of slow data, well before its 6 seconds run
    // out.
    EXPECT_LT(took, 4500ms);
    EXPECT_EQ(send("/silent"), ERROR_INTERNET_TIMEOUT);
    // The silent peer is given up on after the 3 s first-byte limit, not after its 10 s pause.
    EXPECT_LT(took, 6s);
    // Ends the silent handler's pause so the peer can finish and be torn down.
    done = true;
}

TEST(ConnectionErrorHook, WithoutAHandlerTheFailureIsFinal) {
    // An empty handler clears any handler set earlier.
    SetConnectionErrorHandler({});
    // With no handler the error comes back unchanged.
    EXPECT_EQ(ReportConnectionError(12029, "http://127.0.0.1:1/"), 12029u);
    std::string seen;
    SetConnectionErrorHandler([&](DWORD error, const std::string& url) {
        seen = url;
        // The handler receives the error and the URL, and its return value replaces the error.
        return error == 12029 ? ERROR_INTERNET_FORCE_RETRY : ERROR_CANCELLED;
    });
    EXPECT_EQ(ReportConnectionError(12029, "http://h/"), ERROR_INTERNET_FORCE_RETRY);
    EXPECT_EQ(ReportConnectionError(12045, "http://h/"), ERROR_CANCELLED);
    EXPECT_EQ(seen, "http://h/");
    // Clears the handler again so later tests get the default behaviour.
    SetConnectionErrorHandler({});
}

TEST(HttpClient, KeepsCookiesInMemoryAcrossRequests) {
    LoopbackPeer peer([](const PeerRequest& r) {
        // Only /login sets the cookie; every other path is answered without one.
        if (r.target == "/login") return HttpReply(200, "OK", "", "Set-Cookie: session=abc; Path=/\r\n");
        return HttpReply(200, "OK");
    });
    auto client = HttpClient::Open("ua", nullptr);
    HttpConnection connection(*client, "127.0.0.1", peer.Port(), "", "");
    for (const char* path : {"/login", "/next", "/again"}) {
        HttpRequest request(connection, "GET", path, false, "text/*");
        ASSERT_EQ(request.Send(nullptr, 0), 0u);
    }
    const auto requests = peer.Requests();
    ASSERT_EQ(requests.size(), 3u);
    // The first request has no cookie to send. The two after it carry the cookie's name and value,
    // without its Path attribute.
    EXPECT_FALSE(requests[0].HasHeader("Cookie"));
    EXPECT_EQ(requests[1].Header("Cookie"), "session=abc");
    EXPECT_EQ(requests[2].Header("Cookie"), "session=abc");
}

TEST(HttpClient, AnOriginThatTookBasicGetsItAtOnceFromLaterConnectionsOfTheSameUser) {
    // Accepts only the one Basic value for alice with secret. Any other credentials, or none, get
    // a Basic challenge.
    auto basicOnly = [](const PeerRequest& r) {
        if (r.Header("Authorization") != "Basic YWxpY2U6c2VjcmV0") return HttpReply(401, "Unauthorized", "", "WWW-Authenticate: Basic realm=\"x\"\r\n");
        return HttpReply(200, "OK");
    };
    LoopbackPeer peer(basicOnly);
    // Each connection object of the program has a client of its own.
    auto firstRequestOf = [&](const char* user, const char* password, const char* extraHeaders = nullptr) {
        auto client = HttpClient::Open("ua", nullptr);
        HttpConnection connection(*client, "127.0.0.1", peer.Port(), user, password);
        HttpRequest request(connection, "PROPFIND", "/cal/", false, "text/*");
        if (extraHeaders != nullptr) request.AddHeaders(extraHeaders);
        // Send returns 0 even when the final status is 401, because an HTTP refusal is not a
        // transport error.
        EXPECT_EQ(request.Send(nullptr, 0), 0u);
        std::string status;
        request.QueryStatusCode(status);
        return status;
    };
    EXPECT_EQ(firstRequestOf("alice", "secret"), "200");
    EXPECT_EQ(peer.Requests().size(), 2u);  // the challenge, then the answer
    EXPECT_EQ(firstRequestOf("alice", "secret"), "200");
    EXPECT_EQ(peer.Requests().size(), 3u);  // a new connection: Basic at once
    EXPECT_EQ(peer.Requests().back().Header("Authorization"), "Basic YWxpY2U6c2VjcmV0");
    // Another user on the same origin still waits for the challenge.
    EXPECT_EQ(firstRequestOf("bob", "pw"), "401");
    // Requests()[3] is bob's first request, straight after alice's three.
    EXPECT_FALSE(peer.Requests()[3].HasHeader("Authorization"));
    // A bearer token is never joined by Basic.
    const size_t before = peer.Requests().size();
    EXPECT_EQ(firstRequestOf("alice", "secret", "Authorization: Bearer tok"), "401");
    // Requests()[before] is this call's first request, and it carries the caller's Bearer header
    // as given.
    EXPECT_EQ(peer.Requests()[before].Header("Authorization"), "Bearer tok");
    // A changed password is asked for again, within the same request.
    const size_t changed = peer.Requests().size();
    EXPECT_EQ(firstRequestOf("alice", "wrong"), "401");
    // This one call reaches the peer at least twice, so a refused password does not end the
    // exchange at its first request.
    EXPECT_GE(peer.Requests().size() - changed, 2u);

    // Where Digest is offered too, every connection keeps the challenge.
    LoopbackPeer digest([](const PeerRequest& r) {
        // Offers Digest first and Basic second to any request without credentials, and accepts any
        // Authorization header it receives.
        if (!r.HasHeader("Authorization")) {
            return HttpReply(401, "Unauthorized", "",
                             "WWW-Authenticate: Digest realm=\"x\", nonce=\"abc\", qop=\"auth\"\r\nWWW-Authenticate: Basic realm=\"x\"\r\n");
        }
        return HttpReply(200, "OK");
    });
    for (int i = 0; i < 2; ++i) {
        auto client = HttpClient::Open("ua", nullptr);
        HttpConnection connection(*client, "127.0.0.1", digest.Port(), "alice", "secret");
        HttpRequest request(connection, "PROPFIND", "/cal/", false, "text/*");
        EXPECT_EQ(request.Send(nullptr, 0), 0u);
    }
    const auto requests = digest.Requests();
    // Each client needs two requests, so nothing from the first exchange lets the second send
    // credentials at once.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_FALSE(requests[2].HasHeader("Authorization"));
    // The retry uses Digest, not Basic, even though Basic was offered too.
    EXPECT_EQ(requests[3].Header("Authorization").rfind("Digest ", 0), 0u);
}

TEST(HttpClient, CompressedAnswersAreDecodedAndOnlyListingsAskForCompression) {
    const std::string listing = "<d:multistatus xmlns:d=\"DAV:\"><d:response><d:href>/cal/</d:href></d:response></d:multistatus>";
    // kMaxResponseBytes plus 1024 zeros: the decoded body passes the limit while the encoded one
    // stays small.
    const std::string bomb = GzippedZeros(kMaxResponseBytes + 1024);
    LoopbackPeer peer([&](const PeerRequest& r) {
        if (r.target == "/bomb/") return HttpReply(207, "Multi-Status", bomb, "Content-Encoding: gzip\r\n");
        // Every other path receives the listing gzipped, whatever the verb.
        return HttpReply(207, "Multi-Status", Gzip(listing), "Content-Encoding: gzip\r\n");
    });
    auto client = HttpClient::Open("ua", nullptr);
    HttpConnection connection(*client, "127.0.0.1", peer.Port(), "", "");
    // Every verb reads the decoded body, whether it asked for compression or not.
    for (const char* verb : {"PROPFIND", "REPORT", "GET", "PUT", "DELETE", "MOVE"}) {
        HttpRequest request(connection, verb, "/cal/", false, "text/*");
        ASSERT_EQ(request.Send(nullptr, 0), 0u) << verb;
        // ReadAll returns the decoded listing for every verb.
        EXPECT_EQ(ReadAll(request), listing) << verb;
    }
    const auto requests = peer.Requests();
    ASSERT_EQ(requests.size(), 6u);
    for (size_t i = 0; i < requests.size(); ++i) {
        // Only the first two requests, PROPFIND and REPORT, ask for gzip. The other four verbs
        // send no Accept-Encoding at all.
        const bool listingVerb = i < 2;
        EXPECT_EQ(requests[i].HasHeader("Accept-Encoding"), listingVerb) << requests[i].method;
        EXPECT_EQ(requests[i].Header("Accept-Encoding").find("gzip") != std::string::npos, listingVerb) << requests[i].method;
    }

    // The size limit counts decoded bytes: a small answer that swells past it is refused.
    HttpRequest request(connection, "PROPFIND", "/bomb/", false, "text/*");
    // The encoded bomb stays under 1/64 of the limit, so only counting decoded bytes can refuse
    // it.
    EXPECT_LT(bomb.size(), kMaxResponseBytes / 64);
    // Send itself fails with the size error rather than handing back a cut body.
    EXPECT_EQ(request.Send(nullptr, 0), ERROR_RESPONSE_TOO_LARGE);
}
