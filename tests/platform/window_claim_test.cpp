#include "platform/window_claim.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <future>
#include <thread>

#include "support/temp_dir.h"

namespace zorv::platform {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

// What the window's event loop does with the claim's socket, on a thread: answers each request until
// stopped, and counts them.
class Answerer {
 public:
  explicit Answerer(int listener)
      : thread_([this, listener] {
          while (!stop_) {
            pollfd p{listener, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            auto c = accept_window_request(listener);
            if (!c) continue;
            std::string so_far;
            for (WindowRequest r = WindowRequest::Incomplete; r == WindowRequest::Incomplete && !stop_;) {
              pollfd q{c.get(), POLLIN, 0};
              if (::poll(&q, 1, 50) <= 0) continue;
              if ((r = read_window_request(c.get(), so_far)) == WindowRequest::Present) {
                ++answered_;
                answer_window_request(c.get());
              }
            }
          }
        }) {}
  ~Answerer() {
    stop_ = true;
    thread_.join();
  }
  int answered() const { return answered_; }

 private:
  std::atomic_bool stop_ = false;
  std::atomic_int answered_ = 0;
  std::thread thread_;
};

WindowClaim take(const std::filesystem::path& dir) {
  auto c = claim_window(dir, 1s);
  if (!c || !std::holds_alternative<WindowClaim>(*c)) ADD_FAILURE() << "the folder was not taken";
  return c && std::holds_alternative<WindowClaim>(*c) ? std::move(std::get<WindowClaim>(*c))
                                                      : WindowClaim(UniqueFd(), UniqueFd(), {});
}

std::optional<OtherWindow> other_window(const std::filesystem::path& dir, std::chrono::milliseconds patience) {
  auto c = claim_window(dir, patience);
  EXPECT_TRUE(c) << (c ? "" : c.error().text);
  if (!c || !std::holds_alternative<OtherWindow>(*c)) return std::nullopt;
  return std::get<OtherWindow>(*c);
}

UniqueFd connect_to(const std::filesystem::path& socket) {
  UniqueFd s(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, socket.c_str(), sizeof addr.sun_path - 1);
  EXPECT_EQ(::connect(s.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0) << socket;
  return s;
}

TEST(WindowClaim, ASecondClaimAsksTheHolderToComeForwardOrSaysItDoesNotAnswer) {
  TempDir root;
  // A folder too deep for a socket address is reached through its descriptor.
  const std::vector<std::filesystem::path> folders = {root / "data", root / (std::string(60, 'a') + "/" + std::string(60, 'b'))};
  for (const auto& dir : folders) {
    SCOPED_TRACE(dir.string());
    std::filesystem::create_directories(dir);
    auto holder = take(dir);
    ASSERT_GE(holder.listener(), 0);
    struct stat st{};
    ASSERT_EQ(::stat((dir / "window.sock").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    {
      Answerer loop(holder.listener());
      EXPECT_EQ(other_window(dir, 60s), OtherWindow::Presented);
      EXPECT_EQ(other_window(dir, 60s), OtherWindow::Presented);
      EXPECT_EQ(loop.answered(), 2);
    }
    // Nobody runs the holder's event loop any more (it hangs): no answer within the patience.
    EXPECT_EQ(other_window(dir, 500ms), OtherWindow::Unreachable);
  }
}

TEST(WindowClaim, AClosingHolderIsWaitedForAndWhatACrashLeftIsReplaced) {
  TempDir root;
  const auto dir = root / "data";
  std::filesystem::create_directories(dir);
  {
    auto holder = std::make_unique<WindowClaim>(take(dir));
    holder->stop_listening();
    EXPECT_FALSE(std::filesystem::exists(dir / "window.sock"));
    // The holder still stops its work; the folder is taken once it has ended.
    auto next = std::async(std::launch::async, [&] { return claim_window(dir, 60s); });
    EXPECT_EQ(next.wait_for(300ms), std::future_status::timeout);
    holder.reset();
    auto got = next.get();
    ASSERT_TRUE(got);
    EXPECT_TRUE(std::holds_alternative<WindowClaim>(*got));
  }
  // A socket file nobody listens on any more, as a killed window leaves it.
  {
    UniqueFd stale(::socket(AF_UNIX, SOCK_STREAM, 0));
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, (dir / "window.sock").c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::bind(stale.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
  }
  auto holder = take(dir);
  Answerer loop(holder.listener());
  EXPECT_EQ(other_window(dir, 60s), OtherWindow::Presented);
}

TEST(WindowClaim, TheHolderReadsOnlyTheFixedRequest) {
  TempDir root;
  const auto dir = root / "data";
  std::filesystem::create_directories(dir);
  auto holder = take(dir);
  const auto readable = [](int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 10000) == 1;
  };
  struct Case {
    std::vector<std::string> pieces;
    bool hang_up;
    WindowRequest last;
  };
  const std::vector<Case> cases = {
      {{"present\n"}, false, WindowRequest::Present},
      {{"pre", "sent\n"}, false, WindowRequest::Present},
      {{"pre", "view\n"}, false, WindowRequest::Refused},
      {{"GET / HTTP/1.1\r\n"}, false, WindowRequest::Refused},
      {{"pres"}, true, WindowRequest::Refused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pieces.front());
    auto client = connect_to(dir / "window.sock");
    ASSERT_TRUE(readable(holder.listener()));
    auto conn = accept_window_request(holder.listener());
    ASSERT_TRUE(conn);
    std::string so_far;
    WindowRequest r = WindowRequest::Incomplete;
    for (const auto& piece : c.pieces) {
      EXPECT_EQ(r, WindowRequest::Incomplete);
      ASSERT_EQ(::send(client.get(), piece.data(), piece.size(), MSG_NOSIGNAL), static_cast<ssize_t>(piece.size()));
      ASSERT_TRUE(readable(conn.get()));
      r = read_window_request(conn.get(), so_far);
    }
    if (c.hang_up) client.reset();
    while (r == WindowRequest::Incomplete && readable(conn.get())) r = read_window_request(conn.get(), so_far);
    EXPECT_EQ(r, c.last);
  }
}

}  // namespace
}  // namespace zorv::platform
