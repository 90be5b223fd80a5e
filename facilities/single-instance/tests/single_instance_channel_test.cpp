#include "single_instance_channel.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <barrier>
#include <filesystem>
#include <future>
#include <sys/file.h>
#include <thread>

#include <gtest/gtest.h>

#include "channel_fixtures.hpp"

using namespace std::string_literals;

namespace single_instance {
namespace {

using testing::Inbox;
using testing::TempDir;
using Arguments = std::vector<std::string>;

bool is_listener(const Handover& handover) { return std::holds_alternative<std::unique_ptr<Listener>>(handover); }
bool is_delivered(const Handover& handover) { return std::holds_alternative<Delivered>(handover); }
std::string reason(const Handover& handover) {
  auto* without = std::get_if<WithoutChannel>(&handover);
  return without ? without->reason : "";
}

MessageHandler into(Inbox<Arguments>& inbox) {
  return [&inbox](Arguments arguments) { inbox.put(std::move(arguments)); };
}

struct Channel : ::testing::Test {
  TempDir dir;
  std::string path = dir.file("com_jotspark_si.sock");
  Inbox<Arguments> received;
};

TEST_F(Channel, ANewCopyHandsItsArgumentsToTheListeningOne) {
  auto running = deliver_or_listen(path, {"/opt/jotspark"}, into(received));
  ASSERT_TRUE(is_listener(running)) << reason(running);

  for (const Arguments& arguments : {Arguments{"/opt/jotspark", "A", "B"}, Arguments{"/opt/jotspark"},
                                     Arguments{"jotspark", "", "jotspark://notion.login-callback#a=1", ""}}) {
    auto second = deliver_or_listen(path, arguments, into(received));
    EXPECT_TRUE(is_delivered(second)) << reason(second);
    EXPECT_EQ(received.next(), arguments);
  }
}

TEST_F(Channel, TheNewCopyWritesItsArgumentsJoinedByNulAndNothingElse) {
  struct Case {
    Arguments arguments;
    std::string bytes;
  };
  for (const auto& c : {Case{{"/opt/jotspark", "A", "B"}, "/opt/jotspark\0A\0B"s}, Case{{"/opt/jotspark"}, "/opt/jotspark"}}) {
    int server = testing::raw_listen(path);
    ASSERT_GE(server, 0);
    std::string bytes;
    std::thread reader([&] { bytes = testing::receive_one(server); });
    auto handover = deliver_or_listen(path, c.arguments, into(received));
    reader.join();
    ::close(server);
    ::unlink(path.c_str());
    EXPECT_TRUE(is_delivered(handover)) << reason(handover);
    EXPECT_EQ(bytes, c.bytes);
  }
}

TEST_F(Channel, TheListenerSplitsEachMessageAtEveryNulAndDropsInvalidUtf8) {
  auto running = deliver_or_listen(path, {"jotspark"}, into(received));
  ASSERT_TRUE(is_listener(running)) << reason(running);

  struct Case {
    std::string bytes;
    std::optional<Arguments> expected;  // none: dropped without a call
  };
  for (const auto& c : std::vector<Case>{
           {"/opt/jotspark\0A\0B"s, Arguments{"/opt/jotspark", "A", "B"}},
           {"", Arguments{""}},
           {"\0\0"s, Arguments{"", "", ""}},
           {"jotspark\0\xff\xfe"s, std::nullopt},
           {"jotspark\0é😀\0\xcc\x81"s, Arguments{"jotspark", "é😀", "\xcc\x81"}},
       }) {
    ASSERT_TRUE(testing::raw_send(path, c.bytes));
    // Connections are served one after another, so a marker sent next arrives next unless the
    // message before it was passed on.
    ASSERT_TRUE(testing::raw_send(path, "marker"));
    if (c.expected) {
      EXPECT_EQ(received.next(), c.expected);
    }
    EXPECT_EQ(received.next(), Arguments{"marker"}) << ::testing::PrintToString(c.bytes);
  }
}

TEST_F(Channel, AFileLeftBehindIsRemovedAndListenedOn) {
  testing::leave_stale_socket(path);
  ASSERT_TRUE(std::filesystem::exists(path));

  auto running = deliver_or_listen(path, {"jotspark"}, into(received));
  ASSERT_TRUE(is_listener(running)) << reason(running);
  EXPECT_TRUE(is_delivered(deliver_or_listen(path, {"jotspark", "again"}, into(received))));
  EXPECT_EQ(received.next(), (Arguments{"jotspark", "again"}));
}

TEST_F(Channel, NoChannelWhenTheSocketCannotBeMade) {
  struct Case {
    std::string name, path;
  };
  const std::string too_long = dir.file(std::string(120, 'x'));
  const std::string missing_folder = dir.file("gone/com_jotspark_si.sock");
  for (const auto& c : {Case{"path too long", too_long}, Case{"folder missing", missing_folder}}) {
    auto handover = deliver_or_listen(c.path, {"jotspark"}, into(received));
    EXPECT_FALSE(reason(handover).empty()) << c.name;
  }
}

TEST_F(Channel, TheRunningCopyRemovesItsSocketFileOnRequest) {
  auto running = deliver_or_listen(path, {"jotspark"}, into(received));
  ASSERT_TRUE(is_listener(running)) << reason(running);
  std::get<std::unique_ptr<Listener>>(running)->remove_socket_file();
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(Channel, StoppingTheListenerDoesNotWaitForAClientThatNeverCloses) {
  auto running = deliver_or_listen(path, {"jotspark"}, into(received));
  ASSERT_TRUE(is_listener(running)) << reason(running);
  int client = ::socket(AF_UNIX, SOCK_STREAM, 0);
  auto address = testing::address_of(path);
  ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::write(client, "half", 4), 4);

  running = WithoutChannel{};  // destroys the listener while it is reading
  ::close(client);
  EXPECT_FALSE(received.next(std::chrono::seconds(0)).has_value());
}

TEST_F(Channel, TwoCopiesStartingAtTheSameInstantNeverBothListen) {
  for (int round = 0; round < 40; ++round) {
    TempDir round_dir;
    const std::string round_path = round_dir.file("com_jotspark_si.sock");
    testing::leave_stale_socket(round_path);  // both find a file nobody accepts on
    std::barrier start(2);
    Handover outcomes[2];
    auto copy = [&](int i) {
      start.arrive_and_wait();
      outcomes[i] = deliver_or_listen(round_path, {"copy", std::to_string(i)}, into(received));
    };
    std::thread first(copy, 0), second(copy, 1);
    first.join();
    second.join();
    const int listening = is_listener(outcomes[0]) + is_listener(outcomes[1]);
    const int delivered = is_delivered(outcomes[0]) + is_delivered(outcomes[1]);
    ASSERT_EQ(listening, 1) << "round " << round << ": " << reason(outcomes[0]) << " / " << reason(outcomes[1]);
    ASSERT_EQ(delivered, 1) << "round " << round;
    const int sender = is_delivered(outcomes[0]) ? 0 : 1;
    ASSERT_EQ(received.next(), (Arguments{"copy", std::to_string(sender)}));
  }
}

// --- peers that are slow, stuck or too talkative ---------------------------------------------

// Runs a starting copy's hand-over on a thread of its own; nothing when it has not come back
// within a generous ceiling (a hang, not a measurement).
std::optional<Handover> hand_over_within_ceiling(const std::string& path, Arguments arguments, Inbox<Arguments>& inbox) {
  auto outcome = std::async(std::launch::async, [&path, arguments = std::move(arguments), &inbox] {
    return deliver_or_listen(path, arguments, into(inbox));
  });
  if (outcome.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    outcome.wait();  // the hang is reported; the thread still has to end before the test does
    return std::nullopt;
  }
  return outcome.get();
}

// A client that connects and then neither writes everything nor closes, until it is destroyed.
struct StuckClient {
  // Non-blocking, so that a full backlog fails the connection instead of holding the test.
  explicit StuckClient(const std::string& path) : fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0)) {
    auto address = testing::address_of(path);
    connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (connected) (void)!::write(fd, "half", 4);
  }
  ~StuckClient() { ::close(fd); }
  int fd;
  bool connected = false;
};

TEST_F(Channel, AStuckPeerIsDroppedSoTheNextCopyStillHandsOver) {
  auto running = deliver_or_listen(path, {"jotspark"}, into(received));
  ASSERT_TRUE(is_listener(running)) << reason(running);
  StuckClient stuck(path);
  ASSERT_TRUE(stuck.connected);

  auto second = hand_over_within_ceiling(path, {"jotspark", "after the stuck one"}, received);
  ASSERT_TRUE(second) << "the hand-over hung";
  EXPECT_TRUE(is_delivered(*second)) << reason(*second);
  EXPECT_EQ(received.next(), (Arguments{"jotspark", "after the stuck one"}));
}

TEST_F(Channel, EveryFailureOfTheRunningSideEndsInAStartOfItsOwn) {
  // A copy that holds the lock and never lets go of it.
  {
    TempDir round;
    const std::string round_path = round.file("com_jotspark_si.sock");
    const std::string lock_path = round_path + ".lock";
    int holder = ::open(lock_path.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    auto launch = hand_over_within_ceiling(round_path, {"jotspark"}, received);
    ::close(holder);
    ASSERT_TRUE(launch) << "a held lock hung the launch";
    EXPECT_NE(reason(*launch), "");
  }
  // A running copy that takes connections into its backlog and never reads them: a message larger
  // than the socket's buffer cannot be written in time.
  {
    TempDir round;
    const std::string round_path = round.file("com_jotspark_si.sock");
    int server = testing::raw_listen(round_path);
    ASSERT_GE(server, 0);
    auto launch = hand_over_within_ceiling(round_path, {"jotspark", std::string(kMessageSizeLimit - 16, 'x')}, received);
    ::close(server);
    ASSERT_TRUE(launch) << "a running copy that does not read hung the launch";
    EXPECT_NE(reason(*launch), "");
  }
  // A running copy busy with stuck peers beyond its backlog.
  {
    auto running = deliver_or_listen(path, {"jotspark"}, into(received));
    ASSERT_TRUE(is_listener(running)) << reason(running);
    std::vector<std::unique_ptr<StuckClient>> stuck;
    for (int i = 0; i < 40; ++i) stuck.push_back(std::make_unique<StuckClient>(path));
    auto launch = hand_over_within_ceiling(path, {"jotspark", "crowded"}, received);
    ASSERT_TRUE(launch) << "a crowded running copy hung the launch";
  }
}

TEST_F(Channel, MessagesAboveTheSizeLimitAreNeitherSentNorPassedOn) {
  auto running = deliver_or_listen(path, {"jotspark"}, into(received));
  ASSERT_TRUE(is_listener(running)) << reason(running);

  std::thread sender([&] { testing::raw_send(path, std::string(kMessageSizeLimit + 1, 'x')); });
  sender.join();
  ASSERT_TRUE(testing::raw_send(path, "marker"));
  EXPECT_EQ(received.next(), Arguments{"marker"});

  auto oversized = deliver_or_listen(path, {"jotspark", std::string(kMessageSizeLimit, 'x')}, into(received));
  EXPECT_NE(reason(oversized), "");
  const std::string at_limit(kMessageSizeLimit - std::string("jotspark").size() - 1, 'y');
  EXPECT_TRUE(is_delivered(deliver_or_listen(path, {"jotspark", at_limit}, into(received))));
  EXPECT_EQ(received.next(), (Arguments{"jotspark", at_limit}));
}

// --- another user on the same machine (needs root to act as one) ----------------------------

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

struct OtherUser : Channel {
  void SetUp() override {
    if (!testing::running_as_root()) GTEST_SKIP() << "acting as another user needs root";
  }
};

TEST_F(OtherUser, ASocketFileOfAnotherUserIsNeitherUsedNorRemoved) {
  int server = testing::raw_listen(path);
  ASSERT_GE(server, 0);
  ASSERT_EQ(::chown(path.c_str(), kNobody, kNogroup), 0);

  auto handover = deliver_or_listen(path, {"jotspark", "secret"}, into(received));
  EXPECT_FALSE(reason(handover).empty());
  EXPECT_TRUE(std::filesystem::exists(path));
  // Nothing was sent: the next connection the server sees is ours.
  ASSERT_TRUE(testing::raw_send(path, "probe"));
  EXPECT_EQ(testing::receive_one(server), "probe");
  ::close(server);

  // The same once the other user's copy has gone and left its file behind.
  auto after = deliver_or_listen(path, {"jotspark"}, into(received));
  EXPECT_FALSE(reason(after).empty());
  EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(OtherUser, AListenerOfAnotherUserBehindOurOwnSocketFileGetsNothing) {
  // Our own socket file, listened on as another user: what a file replaced between the look at
  // its owner and the connection comes to. The kernel names the peer as it was at listen().
  int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_un address = testing::address_of(path);
  ASSERT_EQ(::bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::setegid(kNogroup), 0);
  ASSERT_EQ(::seteuid(kNobody), 0);
  const int listened = ::listen(server, 4);
  ASSERT_EQ(::seteuid(0), 0);
  ASSERT_EQ(::setegid(0), 0);
  ASSERT_EQ(listened, 0);

  auto handover = deliver_or_listen(path, {"jotspark", "jotspark://notion.login-callback#access_token=secret"},
                                    into(received));
  EXPECT_NE(reason(handover).find("another user listens"), std::string::npos) << reason(handover);
  EXPECT_TRUE(std::filesystem::exists(path));
  // The connection came (a waiting one: never held up here), and went without a byte.
  ASSERT_EQ(::fcntl(server, F_SETFL, O_NONBLOCK), 0);
  EXPECT_EQ(testing::receive_one(server), "");
  ::close(server);
}

TEST_F(OtherUser, ALockFileOfAnotherUserMeansNoChannel) {
  const std::string lock = path + ".lock";
  ::close(::open(lock.c_str(), O_CREAT | O_WRONLY, 0644));
  ASSERT_EQ(::chown(lock.c_str(), kNobody, kNogroup), 0);
  auto handover = deliver_or_listen(path, {"jotspark"}, into(received));
  EXPECT_FALSE(reason(handover).empty());
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(OtherUser, APeerOfAnotherUserIsClosedUnread) {
  auto running = deliver_or_listen(path, {"jotspark"}, into(received));
  ASSERT_TRUE(is_listener(running)) << reason(running);
  // Let the other user reach the socket at all, so that only the peer check stands in its way.
  std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
  std::filesystem::permissions(path, std::filesystem::perms::all);

  const std::string client = "setpriv --reuid=nobody --regid=nogroup --clear-groups " RAW_UNIX_CLIENT " '" + path +
                             "' 'jotspark from nobody'";
  ASSERT_EQ(std::system(client.c_str()), 0) << "the other user's client could not connect";
  ASSERT_TRUE(testing::raw_send(path, "jotspark from us"));
  EXPECT_EQ(received.next(), Arguments{"jotspark from us"});
}

}  // namespace
}  // namespace single_instance
