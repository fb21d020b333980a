// A scratch folder for fuzz targets that hand their input to the program as a file. Made once per
// process and removed at exit; names inside it are host names.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/host_path.h"

class ScratchFolder {
public:
    ScratchFolder() {
        const char* tmp = std::getenv("TMPDIR");
        std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/player-fuzz-XXXXXX";
        if (!mkdtemp(tmpl.data())) std::abort();
        m_root = std::filesystem::canonical(tmpl).native();
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& Root() const { return m_root; }
    std::string Host(const std::string& rel) const { return m_root + "/" + rel; }
    // The internal path of a host name inside the folder.
    std::string Internal(const std::string& rel) const {
        std::string internal;
        if (!HostPathToInternal(Host(rel).c_str(), &internal)) std::abort();
        return internal;
    }
    // Writes the bytes as the whole file, making missing folders first.
    void Write(const std::string& rel, const uint8_t* data, size_t size) const {
        std::filesystem::path p(Host(rel));
        std::filesystem::create_directories(p.parent_path());
        int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0) std::abort();
        while (size > 0) {
            ssize_t n = write(fd, data, size);
            if (n <= 0) std::abort();
            data += n;
            size -= static_cast<size_t>(n);
        }
        close(fd);
    }
    void Write(const std::string& rel, const std::string& text) const {
        Write(rel, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    }

private:
    std::string m_root;
};
