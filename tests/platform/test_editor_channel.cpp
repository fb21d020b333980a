// The editor channel: lines on a Unix socket named in the environment; no editor, a closed peer or
// one that never reads block nothing and raise no signal.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/editor_channel.h"
#include "tests/support/temp_tree.h"

namespace {

// The fixture plays the editor's side of the socket. Listen binds a path in a temporary tree and
// publishes it in the environment, the test connects the channel, and Accept then takes the
// connection so that ReadAvailable can collect what was posted. Listen must come before the
// connect, and Accept after it.
class EditorChannel : public ::testing::Test {
protected:
    void SetUp() override { path = tree.Host("editor.sock"); }
    // Descriptors of -1 were never opened or are already closed. The variable is removed so that
    // the next test starts without an editor.
    void TearDown() override {
        EditorChannelClose();
        if (listener >= 0) ::close(listener);
        if (peer >= 0) ::close(peer);
        ::unsetenv("MIVRA2_EDITOR_SOCKET");
    }
    void Listen() {
        listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(listener, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // Strictly less leaves room for the terminating zero, which the zeroed address supplies.
        ASSERT_LT(path.size(), sizeof addr.sun_path);
        std::memcpy(addr.sun_path, path.data(), path.size());
        ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        // The backlog lets a connect complete before accept is called, so one thread can play both
        // sides.
        ASSERT_EQ(::listen(listener, 1), 0);
        ::setenv("MIVRA2_EDITOR_SOCKET", path.c_str(), 1);
    }
    void Accept() {
        peer = ::accept(listener, nullptr, nullptr);
        ASSERT_GE(peer, 0);
    }
    // A stream does not keep message boundaries, so pieces are joined until 100 ms pass without
    // data, or the peer closes or fails.
    std::string ReadAvailable() {
        std::string out;
        char buf[256];
        pollfd p{peer, POLLIN, 0};
        while (::poll(&p, 1, 100) > 0) {
            ssize_t n = ::recv(peer, buf, sizeof buf, 0);
            if (n <= 0) break;
            out.append(buf, static_cast<size_t>(n));
        }
        return out;
    }
    TempTree tree;
    std::string path;
    int listener = -1, peer = -1;
};

TEST_F(EditorChannel, NotificationsArriveAsLines) {
    Listen();
    ASSERT_EQ(EditorChannelConnect(), 1);
    Accept();
    EXPECT_EQ(EditorChannelIsConnected(), 1);
    EXPECT_EQ(EditorChannelPost(5118, 0, 0), 1);
    EXPECT_EQ(EditorChannelPost(5119, 0, 0), 1);
    EXPECT_EQ(ReadAvailable(), "5118 0 0\n5119 0 0\n");
    EditorChannelClose();
    EXPECT_EQ(EditorChannelIsConnected(), 0);
    EXPECT_EQ(EditorChannelPost(5118, 0, 0), 0);
}

TEST_F(EditorChannel, NoEditorMeansNoChannel) {
    struct Case {
        const char* name;
        std::string value;
        bool bSet;
    };
    // The temporary stream closes at the end of the statement, so the file exists before the cases
    // run.
    std::ofstream(tree.Host("plain")) << "x";
    // The last path is 5 + 195 = 200 bytes, more than sun_path holds.
    const Case cases[] = {
        {"unset", "", false},
        {"empty", "", true},
        {"nobody listens", tree.Host("nobody.sock"), true},
        {"a regular file", tree.Host("plain"), true},
        {"200-byte path", "/tmp/" + std::string(195, 'p'), true},
    };
    for (const Case& c : cases) {
        if (c.bSet) ::setenv("MIVRA2_EDITOR_SOCKET", c.value.c_str(), 1);
        else ::unsetenv("MIVRA2_EDITOR_SOCKET");
        EXPECT_EQ(EditorChannelConnect(), 0) << c.name;
        EXPECT_EQ(EditorChannelPost(5118, 0, 0), 0) << c.name;
    }
}

TEST_F(EditorChannel, AClosedPeerRaisesNoSignal) {
    Listen();
    ASSERT_EQ(EditorChannelConnect(), 1);
    Accept();
    ::close(peer);
    // Keeps TearDown from closing the same descriptor twice.
    peer = -1;
    // A write to a closed peer would raise SIGPIPE; the process must live on.
    auto old = std::signal(SIGPIPE, SIG_DFL);
    // The result of the first post is left open; only the second must report 0.
    EditorChannelPost(5118, 0, 0);
    EXPECT_EQ(EditorChannelPost(5119, 0, 0), 0);
    std::signal(SIGPIPE, old);
}

TEST_F(EditorChannel, APeerThatNeverReadsBlocksNothing) {
    Listen();
    ASSERT_EQ(EditorChannelConnect(), 1);
    Accept();
    const auto t0 = std::chrono::steady_clock::now();
    int failed = 0;
    // Stops at the first refused post. Each line is 9 bytes, so the loop offers at most 1,800,000
    // bytes to fill the buffer.
    for (int i = 0; i < 200000 && failed == 0; ++i)
        if (!EditorChannelPost(5118, 0, 0)) ++failed;
    EXPECT_EQ(failed, 1) << "the buffer fills and further writes are dropped";
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
}

}  // namespace
