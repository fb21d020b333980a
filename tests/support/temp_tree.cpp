/*
 * Gives a test its own folder on disk, made in the constructor and deleted with its contents in
 * the destructor. File operations turn their relative name into a path through Host, and those
 * that create an entry make its parent folders first. Failures while creating throw, so a test
 * stops at its set-up.
 */
#include "tests/support/temp_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/host_path.h"

TempTree::TempTree() {
    const char* tmp = std::getenv("TMPDIR");
    // mkdtemp writes the chosen name over the six X characters, so the template must be a writable
    // string.
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/player-test-XXXXXX";
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    // Canonical, so that host paths compare with what the program makes of them.
    m_root = std::filesystem::canonical(tmpl).native();
}

TempTree::~TempTree() {
    std::error_code ec;
    // With an error code the removal reports failure without a filesystem exception, which must
    // not leave a destructor.
    std::filesystem::remove_all(m_root, ec);
}

std::string TempTree::Host(std::string_view rel) const {
    return rel.empty() ? m_root : m_root + "/" + std::string(rel);
}

std::string TempTree::Internal(std::string_view rel) const {
    std::string internal;
    if (!HostPathToInternal(m_root.c_str(), &internal)) throw std::runtime_error("temporary folder not representable");
    if (!rel.empty()) {
        internal += '\\';
        // Only the root goes through the conversion; "a/b" is appended byte by byte as "\a\b".
        for (char c : rel) internal += c == '/' ? '\\' : c;
    }
    return internal;
}

void TempTree::MakeParents(std::string_view rel) const {
    std::filesystem::path p(Host(rel));
    std::filesystem::create_directories(p.parent_path());
}

void TempTree::Write(std::string_view rel, std::string_view bytes) const {
    MakeParents(rel);
    std::ofstream out(Host(rel), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open ends here too, because the stream stays in its failed state through the write.
    if (!out) throw std::runtime_error("write failed");
}

void TempTree::MakeDir(std::string_view rel) const { std::filesystem::create_directories(Host(rel)); }

void TempTree::MakeFifo(std::string_view rel) const {
    MakeParents(rel);
    if (mkfifo(Host(rel).c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
}

void TempTree::MakeLink(std::string_view rel, const std::string& target) const {
    MakeParents(rel);
    // The target is stored as given and need not exist; a relative one is resolved from the link's
    // own folder.
    if (symlink(target.c_str(), Host(rel).c_str()) != 0) throw std::runtime_error("symlink failed");
}

void TempTree::MakeSparse(std::string_view rel, unsigned long long size) const {
    MakeParents(rel);
    int fd = open(Host(rel).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) throw std::runtime_error("sparse file failed");
    close(fd);
}

bool TempTree::Exists(std::string_view rel) const {
    struct stat st;
    // lstat looks at the link itself, so a link to a missing target still counts as existing.
    return lstat(Host(rel).c_str(), &st) == 0;
}

std::string TempTree::Read(std::string_view rel) const {
    // A file that cannot be opened reads as an empty string; Exists tells it from an empty file.
    std::ifstream in(Host(rel), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
