// A temporary folder for tests that need files on disk, removed with everything in it at the end.
// Relative names are host names ('/' separated, bytes as given: UTF-8 or raw).
#pragma once

#include <string>
#include <string_view>

class TempTree {
public:
    TempTree();
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    // The host path of a name inside the folder (the folder itself for "").
    std::string Host(std::string_view rel = "") const;
    // The internal path (code page 936, backslashes) of a name inside the folder; rel is taken as
    // internal bytes already, only its '/' becoming '\\'.
    std::string Internal(std::string_view rel = "") const;

    // Each makes missing parent folders first.
    void Write(std::string_view rel, std::string_view bytes) const;
    void MakeDir(std::string_view rel) const;
    void MakeFifo(std::string_view rel) const;
    void MakeLink(std::string_view rel, const std::string& target) const;
    // A sparse file of the given size.
    void MakeSparse(std::string_view rel, unsigned long long size) const;

    bool Exists(std::string_view rel) const;
    std::string Read(std::string_view rel) const;

private:
    void MakeParents(std::string_view rel) const;
    std::string m_root;
};
