// Host paths and internal paths, and the one function that maps an internal path to a file on disk.
//
// Internal paths are what the program keeps: code page 936 with backslashes. Host paths are what Linux
// takes: '/' separated, each name in UTF-8 or, when a name on disk is not UTF-8, its raw bytes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Makes a host path absolute and canonical, then converts it: '/' to '\', each component from UTF-8 to
// code page 936 exactly, a component that is not valid UTF-8 kept as its raw bytes. Gives 0 when a
// component holds a backslash, a character outside code page 936, or raw bytes that end on a lone lead
// byte.
int HostPathToInternal(const char* lpszHost, std::string* lpInternal);

// The program's own path (from /proc/self/exe) in the internal form.
int GetProgramPath(std::string* lpInternal);

// Converts an internal path without looking at the disk: separators to '/', each component to UTF-8
// when it converts exactly, else kept as its raw bytes.
std::string InternalPathToHost(const char* lpszInternal);

// What the mapping is asked for.
enum {
    MAPUSE_READ = 0,       // open an existing regular file for reading
    MAPUSE_WRITE = 1,      // open a regular file for writing; with O_CREAT a missing last name is made
    MAPUSE_DIRECTORY = 2,  // find a directory
    MAPUSE_SIZE = 3,       // the size of an existing regular file
};

struct MAPPEDPATH {
    std::string strHost;  // the path found (or made) on disk
    int fd;               // READ and WRITE: the open descriptor (blocking, close-on-exec); else -1
    uint64_t qwSize;      // READ, WRITE and SIZE: the file's size when found
};

// The one mapping function. '\' and '/' both separate components; empty and "." components are
// skipped and ".." is refused. The whole path is tried as it stands first; on a miss each component
// is looked up in turn: its UTF-8 form exactly, then without regard to ASCII case, then its raw bytes
// exactly, then raw without regard to case (single-byte letters only); among several matches of one
// step the first in byte order wins. Files are opened non-blocking and checked on the descriptor:
// anything but a regular file is refused. Symbolic links are followed. nOpenFlags (O_WRONLY or
// O_RDWR, O_CREAT, O_TRUNC, O_APPEND) serve MAPUSE_WRITE only. 1 on success, else 0 with
// lpResult->fd -1. Safe on any number of threads.
int MapInternalPath(const char* lpszPath, int nUse, int nOpenFlags, MAPPEDPATH* lpResult);

// Opens through the mapping: read when nOpenFlags asks for reading only, else write. The descriptor,
// or -1.
int MapOpenFile(const char* lpszPath, int nOpenFlags);
// The size of a regular file, or 0xFFFFFFFF when there is none or it has 4 GiB or more.
uint32_t MapFileSize(const char* lpszPath);
// 1 with the host path of the directory, else 0.
int MapDirectory(const char* lpszPath, std::string* lpHost);

// An entry of a directory listing: its internal name (converted as HostPathToInternal converts a
// component), its kind and its size, symbolic links followed.
enum { DIRENTRY_FILE = 0, DIRENTRY_DIRECTORY = 1, DIRENTRY_OTHER = 2 };
struct DIRLISTENTRY {
    std::string strName;
    int nKind = DIRENTRY_OTHER;
    uint64_t qwSize = 0;
};
// Lists the directory named by an internal path, in the byte order of the host names, without "."
// and "..". Names that have no internal form are left out; of two host names with one internal
// name only the one the mapping opens (the UTF-8 one) is kept. 1 on success, else 0.
int ListDirectory(const char* lpszPath, std::vector<DIRLISTENTRY>* lpEntries);

// The length of an open file, from its descriptor. 1 on success.
int GetOpenFileLength(FILE* fp, uint64_t* lpqwLength);
