// One instance per user: the lock, the second start that asks the first to raise its window, and
// the refusals of a lock path that is not ours.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/cp936.h"
#include "platform/instance_lock.h"
#include "test_input_env.h"
#include "tests/support/temp_tree.h"

namespace {

const char* LockName() { return "晨星互动剧本工坊２_boot"_cp936; }
const char kUtf8Name[] = "晨星互动剧本工坊２_boot";

// A second start: the test program run again with this variable set takes the lock in the folder it
// names and leaves at once with the result as its status, before any test runs.
const char kChildVariable[] = "PLAYER_TEST_SECOND_START";
const int g_nSecondStart = [] {
    if (const char* dir = std::getenv(kChildVariable))
        _exit(static_cast<uint8_t>(InstanceLockAcquire(LockName(), dir)));
    return 0;
}();

int g_nRaised = 0;
void CountRaise() { ++g_nRaised; }

class InstanceLock : public ::testing::Test {
protected:
    void SetUp() override {
        g_nRaised = 0;
        previous = InstanceLockSetRaiseHandler(&CountRaise);
        folder = tree.Host();
    }
    void TearDown() override {
        InstanceLockRelease();
        InstanceLockSetRaiseHandler(previous);
    }
    // A second start in a child process; its result as the exit status's low byte.
    int SecondStart() {
        (void)g_nSecondStart;
        pid_t pid = ::fork();
        if (pid == 0) {
            ::setenv(kChildVariable, folder.c_str(), 1);
            ::execl("/proc/self/exe", "test_platform", static_cast<char*>(nullptr));
            _exit(99);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? static_cast<int8_t>(WEXITSTATUS(status)) : 99;
    }
    // Connects to the raise socket and sends the bytes.
    void SendToSocket(const std::string& bytes) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const std::string path = folder + "/" + kUtf8Name + ".sock";
        ASSERT_LT(path.size(), sizeof addr.sun_path);
        std::memcpy(addr.sun_path, path.data(), path.size());
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        size_t off = 0;
        while (off < bytes.size()) {
            ssize_t n = ::send(fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n <= 0) break;  // the first instance stops reading after a few bytes
            off += static_cast<size_t>(n);
        }
        ::close(fd);
    }
    TempTree tree;
    std::string folder;
    InstanceRaiseHandler previous = nullptr;
};

TEST_F(InstanceLock, ASecondStartGets254AndTheFirstRaises) {
    ASSERT_EQ(InstanceLockAcquire(LockName(), folder.c_str()), 0);
    struct stat st;
    ASSERT_EQ(::lstat((folder + "/" + kUtf8Name).c_str(), &st), 0) << "the lock file bears the UTF-8 name";
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(SecondStart(), -2);
    InstanceLockServePending();
    EXPECT_EQ(g_nRaised, 1);
    // Once the first lets go, a new start is the first instance.
    InstanceLockRelease();
    EXPECT_EQ(SecondStart(), 0);
}

TEST_F(InstanceLock, JunkOnTheRaiseSocketIsIgnored) {
    ASSERT_EQ(InstanceLockAcquire(LockName(), folder.c_str()), 0);
    const int before = InstanceLockRaiseCount();
    SendToSocket("hello");
    SendToSocket(std::string(4 * 1024 * 1024, 'r'));
    SendToSocket("");
    SendToSocket("raisf\n");
    InstanceLockServePending();
    EXPECT_EQ(g_nRaised, 0);
    SendToSocket("raise\n and more that nobody reads");
    InstanceLockServePending();
    EXPECT_EQ(g_nRaised, 1);
    EXPECT_EQ(InstanceLockRaiseCount() - before, 1);
}

TEST_F(InstanceLock, TheRaiseIsServedInsideQtsEventLoop) {
    InputTestApp();
    ASSERT_EQ(InstanceLockAcquire(LockName(), folder.c_str()), 0);
    SendToSocket("raise\n");
    QElapsedTimer t;
    t.start();
    while (g_nRaised == 0 && t.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(g_nRaised, 1);
}

TEST_F(InstanceLock, ALinkAtTheLockPathIsNotFollowed) {
    const std::string target = folder + "/elsewhere";
    ASSERT_EQ(::symlink(target.c_str(), (folder + "/" + kUtf8Name).c_str()), 0);
    EXPECT_EQ(InstanceLockAcquire(LockName(), folder.c_str()), -3);
    struct stat st;
    EXPECT_NE(::lstat(target.c_str(), &st), 0) << "nothing made through the link";
}

TEST_F(InstanceLock, AFolderOrMissingFolderAtTheLockPathFails) {
    ASSERT_EQ(::mkdir((folder + "/" + kUtf8Name).c_str(), 0700), 0);
    EXPECT_EQ(InstanceLockAcquire(LockName(), folder.c_str()), -3);
    EXPECT_EQ(InstanceLockAcquire(LockName(), (folder + "/missing").c_str()), -3);
    EXPECT_EQ(InstanceLockAcquire("", folder.c_str()), -3);
    EXPECT_EQ(InstanceLockAcquire("\xFF\xFF", folder.c_str()), -3) << "a name without a UTF-8 form";
}

TEST_F(InstanceLock, TheRuntimeFolderComesFromTheEnvironment) {
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    const std::string saved = old ? old : "";
    ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    EXPECT_EQ(InstanceLockAcquire(LockName()), 0);
    struct stat st;
    EXPECT_EQ(::lstat((folder + "/" + kUtf8Name).c_str(), &st), 0);
    if (old) ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    else ::unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
