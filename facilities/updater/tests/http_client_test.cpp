// The libcurl client against real TLS servers on loopback, with certificates made for the test.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "http_client.hpp"
#include "support/update_fixtures.hpp"

namespace updater {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// std::system runs the command through the shell, so callers quote paths themselves. Output is
// discarded and any nonzero status throws, which fails the suite setup.
void run(const std::string& command) {
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) throw std::runtime_error("failed: " + command);
}

// A CA and a certificate for 127.0.0.1 that it signed, made with openssl.
void make_certificates(const fs::path& dir) {
  // Single quotes keep a temporary path with spaces as one shell word.
  const std::string d = "'" + dir.string() + "'";
  const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes ";
  // A self-signed CA valid for one day, marked as a CA that may sign certificates, so the client
  // can use ca.pem as its trust anchor.
  run("openssl req -x509" + ec + "-keyout " + d + "/ca.key -out " + d +
      "/ca.pem -subj /CN=updater-test-ca -days 1 -addext basicConstraints=critical,CA:TRUE -addext "
      "keyUsage=critical,keyCertSign");
  run("openssl req" + ec + "-keyout " + d + "/server.key -out " + d + "/server.csr -subj /CN=127.0.0.1");
  testing::write_bytes(dir / "ext", "subjectAltName=IP:127.0.0.1\n");
  run("openssl x509 -req -in " + d + "/server.csr -CA " + d + "/ca.pem -CAkey " + d + "/ca.key -CAcreateserial -out " +
      d + "/server.pem -days 1 -extfile " + d + "/ext");
}

// `openssl s_server -WWW` serving the files of `root` over TLS on a free loopback port.
class TlsFileServer {
 public:
  // Starts s_server in a child process with its standard output piped back. The constructor
  // returns only once the port is known.
  TlsFileServer(const fs::path& certs, const fs::path& root) {
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::close(out[0]);
      // -WWW serves request paths from the current directory, so the child moves into `root`
      // first. Exit code 127 marks a failed chdir or exec.
      if (::chdir(root.c_str()) != 0) ::_exit(127);
      const std::string cert = (certs / "server.pem").string(), key = (certs / "server.key").string();
      ::execlp("openssl", "openssl", "s_server", "-accept", "127.0.0.1:0", "-cert", cert.c_str(), "-key",
               key.c_str(), "-WWW", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    // The first line names the port ("ACCEPT 127.0.0.1:40705"); waiting for it needs no timer.
    FILE* lines = ::fdopen(out[0], "r");
    char line[256];
    // Reads until the ACCEPT line. If the child dies first, fgets reaches end of file and port_
    // stays 0, which throws below.
    while (std::fgets(line, sizeof line, lines)) {
      std::string text(line);
      if (text.starts_with("ACCEPT")) {
        port_ = std::stoi(text.substr(text.rfind(':') + 1));
        break;
      }
    }
    // The stream stays open for the server's lifetime and is closed only after the child is
    // reaped.
    output_ = lines;
    if (port_ == 0) throw std::runtime_error("s_server did not start");
  }
  // Terminates and reaps the child before closing its pipe.
  ~TlsFileServer() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    std::fclose(output_);
  }
  std::string url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  FILE* output_ = nullptr;
};

// Accepts connections and never answers.
class SilentServer {
 public:
  // Binding port 0 lets the kernel pick a free port, which getsockname reads back. Connections are
  // accepted at the TCP level and then get no TLS reply.
  SilentServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd_, 4);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~SilentServer() { ::close(fd_); }
  // The https scheme makes the client start a TLS handshake that never gets an answer.
  std::string url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/updates"; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

class HttpClientTest : public ::testing::Test {
 protected:
  // The certificates are made once and shared by all tests in the suite; each test gets its own
  // root_ folder.
  static void SetUpTestSuite() {
    certs_ = new TempDir();
    make_certificates(certs_->path());
  }
  static void TearDownTestSuite() { delete certs_; }

  // A pointer because it is created in SetUpTestSuite and deleted in TearDownTestSuite.
  static TempDir* certs_;
  TempDir root_;
};

TempDir* HttpClientTest::certs_ = nullptr;

TEST_F(HttpClientTest, TrustsTheServerThroughTheGivenCertificateAndStreamsTheBody) {
  // The test checks that the on_chunk lengths add up to the body's size and that on_head ran
  // before any chunk.
  const std::string body(100000, 'b');
  testing::write_bytes(root_.path() / "package", body);
  TlsFileServer server(certs_->path(), root_.path());
  auto client = make_curl_http_client((certs_->path() / "ca.pem").string());

  std::size_t chunks = 0, received = 0;
  bool head_first = false;
  // head_first is true only if on_head saw status 200 while no chunk had arrived yet.
  HttpBodyObserver observer{
      .on_head = [&](const HttpResponse& head) { head_first = chunks == 0 && head.status == 200; },
      .on_chunk = [&](std::size_t length) { ++chunks, received += length; },
  };
  // Only a header and the observer are given; the request options stay at their defaults.
  auto response = client->get(server.url("/package"), {{"Accept", "application/octet-stream"}}, {}, observer);
  ASSERT_TRUE(response) << response.error();
  EXPECT_EQ(response.value().status, 200);
  EXPECT_EQ(std::string(response.value().body.begin(), response.value().body.end()), body);
  EXPECT_TRUE(head_first);
  EXPECT_EQ(received, body.size());
}

TEST_F(HttpClientTest, RefusesACertificateItDoesNotTrust) {
  testing::write_bytes(root_.path() / "manifest", "{}");
  TlsFileServer server(certs_->path(), root_.path());
  // The system's store does not hold the test CA.
  auto response = make_curl_http_client()->get(server.url("/manifest"), {}, {}, {});
  ASSERT_FALSE(response);
  EXPECT_NE(response.error().find("certificate"), std::string::npos) << response.error();
}

TEST_F(HttpClientTest, CapsTheBody) {
  testing::write_bytes(root_.path() / "big", std::string(5000, 'x'));
  TlsFileServer server(certs_->path(), root_.path());
  auto client = make_curl_http_client((certs_->path() / "ca.pem").string());
  // A 5000-byte file against a 1000-byte cap must fail with this exact message.
  auto response = client->get(server.url("/big"), {}, {.max_body_bytes = 1000}, {});
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error(), "the response is larger than 1000 bytes");
}

TEST_F(HttpClientTest, ADeadServerCannotHoldTheRequest) {
  SilentServer server;
  auto client = make_curl_http_client((certs_->path() / "ca.pem").string());
  // One-second limits: the TCP connect succeeds, then the handshake stalls until a limit ends the
  // request.
  auto response = client->get(server.url(), {}, {.connect_timeout = std::chrono::seconds(1), .stall_timeout = std::chrono::seconds(1)}, {});
  ASSERT_FALSE(response);
  EXPECT_NE(response.error().find("request to " + server.url() + " failed"), std::string::npos) << response.error();
}

TEST_F(HttpClientTest, ARequestGivenUpEndsWithoutWaitingForItsLimits) {
  SilentServer server;
  // Set before the request starts, so the client must give up without waiting for the one-hour
  // limits.
  const std::atomic<bool> cancelled{true};
  auto client = make_curl_http_client((certs_->path() / "ca.pem").string());
  auto response = client->get(server.url(), {},
                              {.connect_timeout = std::chrono::hours(1), .stall_timeout = std::chrono::hours(1),
                               .cancelled = &cancelled},
                              {});
  ASSERT_FALSE(response);
  EXPECT_NE(response.error().find("request to " + server.url() + " failed"), std::string::npos) << response.error();
}

TEST(ReasonPhrase, CanonicalPhrases) {
  EXPECT_EQ(reason_phrase(404), "Not Found");
  EXPECT_EQ(reason_phrase(503), "Service Unavailable");
  // 599 has no standard phrase, so the fallback text comes back.
  EXPECT_EQ(reason_phrase(599), "<unknown status code>");
}

}  // namespace
}  // namespace updater
