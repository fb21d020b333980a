// Resource names from game data, resolved and opened through the mapping over a fixture tree. The
// first byte chooses the set-up: a game folder with a local "sample" folder, or one without it whose
// sample folders come from a key file. Every file opened lies under a root and is a regular file.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/folders.h"
#include "fuzz/scratch_folder.h"
#include "platform/host_path.h"

namespace {

struct Fixture {
    ScratchFolder folder;
    std::string base[2];
    Fixture() {
        folder.Write("outside.txt", "outside");
        folder.Write("secret/key.txt", "secret");
        folder.Write("a/Bgd/forest.jpg", "forest");
        folder.Write("a/se/Click.WAV", "click");
        folder.Write("a/sample/bgd/A.png", "sample");
        folder.Write("a/sample/Se/b.wav", "sample");
        folder.Write("b/bgd/x.png", "x");
        folder.Write("b/bgd/\xDF\x5C.png", "raw");
        folder.Write("b/Picture/運.png", "utf8");
        folder.Write("kit/Bgd/k.png", "kit");
        folder.Write("kit/Se/s.wav", "kit");
        mkfifo(folder.Host("a/Bgd/fifo.png").c_str(), 0600);
        mkfifo(folder.Host("kit/Bgd/fifo.png").c_str(), 0600);
        symlink(folder.Host("a/Bgd/fifo.png").c_str(), folder.Host("b/bgd/link.png").c_str());
        std::string reg = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orbisworks\\晨星互动剧本工坊２\\1.0\\SAMPLE]\n";
        for (uint32_t k = 0; k < RESKIND_PARTS; ++k)
            reg += std::string("\"") + GetResourceKindFolder(k) + "\"=\"" + folder.Host("kit") + "/" +
                   GetResourceKindFolder(k) + "\"\n";
        folder.Write("player.reg", reg);
        SetKeyFilePath(folder.Internal("player.reg").c_str());
        base[0] = folder.Internal("a") + "\\";
        base[1] = folder.Internal("b") + "\\";
    }
    bool UnderRoot(const std::string& real) const {
        for (const char* root : {"a/", "b/", "kit/"}) {
            std::string r = folder.Host(root);
            if (real.compare(0, r.size(), r) == 0) return true;
        }
        return false;
    }
};

int g_nSetUp = -1;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Fixture fixture;
    if (size == 0) return 0;
    int setUp = data[0] & 1;
    if (setUp != g_nSetUp) {
        SetBaseDirectory(fixture.base[setUp].c_str());
        ReadSampleFolders();
        InitSampleFolders();
        g_nSetUp = setUp;
    }
    std::string name(reinterpret_cast<const char*>(data + 1), size - 1);
    name = name.c_str();  // a name ends at its first zero byte

    char path[260];
    std::memset(path, 'x', sizeof path);
    if (!ResolveResourcePath(path, name.c_str())) return 0;
    if (!std::memchr(path, '\0', sizeof path)) std::abort();

    MAPPEDPATH r;
    if (MapInternalPath(path, MAPUSE_READ, 0, &r)) {
        struct stat st;
        if (fstat(r.fd, &st) != 0 || !S_ISREG(st.st_mode)) std::abort();
        char link[64], real[PATH_MAX];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", r.fd);
        ssize_t n = readlink(link, real, sizeof real - 1);
        if (n <= 0) std::abort();
        real[n] = '\0';
        if (!fixture.UnderRoot(real)) std::abort();
        close(r.fd);
    }
    uint32_t size32 = MapFileSize(path);
    (void)size32;
    MapDirectory(path, nullptr);
    return 0;
}
