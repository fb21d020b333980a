#include "platform/key_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp936_text.h"
#include "platform/host_path.h"
#include "platform/text_encoding.h"

namespace {

struct KEYVALUE {
    std::string strName;  // code page 936
    int nType;
    bool bValid;          // false: a value that is not valid text; it counts as missing
    std::string strData;  // code page 936, strings only
};

}  // namespace

struct KEYNODE {
    bool bRoot;
    std::string strPath;  // full key path in code page 936, from the root's name on
    std::vector<KEYVALUE> values;
};

namespace {

KEYNODE g_LocalMachine{true, "HKEY_LOCAL_MACHINE", {}};

std::mutex g_PathLock;
bool g_bPathSet = false;
std::string g_strPath;

// A key file larger than this is not a key file.
constexpr size_t kMaxKeyFileBytes = 64u << 20;

bool ReadKeyFile(std::string* text) {
    std::string path;
    {
        std::lock_guard<std::mutex> lock(g_PathLock);
        if (!g_bPathSet) return false;
        path = g_strPath;
    }
    int fd = MapOpenFile(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    text->clear();
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0) {
            close(fd);
            return false;
        }
        if (n == 0) break;
        if (text->size() + static_cast<size_t>(n) > kMaxKeyFileBytes) {
            close(fd);
            return false;
        }
        text->append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return true;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Reads a quoted text at s[*i] (which is '"') with the escapes \\ and \"; *i ends after the closing
// quote. False for an unterminated text.
bool ReadQuoted(std::string_view s, size_t* i, std::string* out) {
    out->clear();
    size_t k = *i + 1;
    while (k < s.size()) {
        char c = s[k];
        if (c == '"') {
            *i = k + 1;
            return true;
        }
        if (c == '\\' && k + 1 < s.size() && (s[k + 1] == '\\' || s[k + 1] == '"')) {
            out->push_back(s[k + 1]);
            k += 2;
            continue;
        }
        out->push_back(c);
        ++k;
    }
    return false;
}

// Converts a text of the key file to code page 936; false when it is not valid UTF-8, holds a character
// outside code page 936, or holds a zero byte.
bool ToCp936(std::string_view utf8, std::string* out) {
    if (utf8.find('\0') != std::string_view::npos) return false;
    return Utf8ToCp936Exact(utf8, out) == 1;
}

// Whether sectionPath names the key or a key below it.
bool IsKeyOrBelow(const std::string& section, const std::string& key) {
    if (Cp936EqualNoCase(section, key)) return true;
    return section.size() > key.size() && section[key.size()] == '\\' &&
           Cp936EqualNoCase(std::string_view(section).substr(0, key.size()), key);
}

// Parses one "name"=value line into a value; false for a line that is not one.
bool ParseValueLine(std::string_view line, KEYVALUE* value) {
    size_t i = 0;
    std::string name;
    if (!ReadQuoted(line, &i, &name)) return false;
    std::string_view rest = Trim(line.substr(i));
    if (rest.empty() || rest.front() != '=') return false;
    rest = Trim(rest.substr(1));
    if (!ToCp936(name, &value->strName)) return false;
    value->strData.clear();
    if (!rest.empty() && rest.front() == '"') {
        size_t k = 0;
        std::string data;
        if (!ReadQuoted(rest, &k, &data) || !Trim(rest.substr(k)).empty()) return false;
        value->nType = KEYVALUE_STRING;
        value->bValid = ToCp936(data, &value->strData);
    } else {
        value->nType = KEYVALUE_OTHER;
        value->bValid = true;
    }
    return true;
}

// Reads the key file and collects the values of one key. False when the key does not exist.
bool LoadKey(const std::string& key, std::vector<KEYVALUE>* values) {
    std::string text;
    if (!ReadKeyFile(&text)) return false;
    std::string_view all(text);
    if (all.substr(0, 3) == "\xEF\xBB\xBF") all.remove_prefix(3);
    bool exists = false, inKey = false;
    while (!all.empty()) {
        size_t nl = all.find('\n');
        std::string_view line = Trim(all.substr(0, nl));
        all = nl == std::string_view::npos ? std::string_view() : all.substr(nl + 1);
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            inKey = false;
            std::string section;
            if (line.back() != ']' || !ToCp936(line.substr(1, line.size() - 2), &section)) continue;
            if (IsKeyOrBelow(section, key)) exists = true;
            inKey = Cp936EqualNoCase(section, key);
            continue;
        }
        KEYVALUE value;
        if (inKey && line.front() == '"' && ParseValueLine(line, &value)) values->push_back(std::move(value));
    }
    return exists;
}

}  // namespace

KEYHANDLE const HKEY_LOCAL_MACHINE = &g_LocalMachine;

void SetKeyFilePath(const char* lpszPath) {
    std::lock_guard<std::mutex> lock(g_PathLock);
    g_bPathSet = lpszPath != nullptr;
    g_strPath = lpszPath ? lpszPath : "";
}

int IsKeyFilePathSet() {
    std::lock_guard<std::mutex> lock(g_PathLock);
    return g_bPathSet ? 1 : 0;
}

int KeyOpen(KEYHANDLE hParent, const char* lpszSubKey, KEYHANDLE* lpResult) {
    if (!lpResult) return 0;
    *lpResult = nullptr;
    if (!hParent || !lpszSubKey) return 0;
    std::string path = hParent->strPath;
    if (*lpszSubKey) path += std::string("\\") + lpszSubKey;
    std::vector<KEYVALUE> values;
    if (!LoadKey(path, &values)) return 0;
    *lpResult = new KEYNODE{false, path, std::move(values)};
    return 1;
}

int KeyClose(KEYHANDLE hKey) {
    if (!hKey) return 0;
    if (!hKey->bRoot) delete hKey;
    return 1;
}

int KeyQueryValue(KEYHANDLE hKey, const char* lpszName, uint32_t* lpdwType, char* lpData, uint32_t* lpdwSize) {
    if (!hKey || !lpszName) return 0;
    const KEYVALUE* found = nullptr;
    for (const KEYVALUE& v : hKey->values)
        if (Cp936EqualNoCase(v.strName, lpszName)) found = &v;  // a later line wins
    if (!found || !found->bValid) return 0;
    if (lpdwType) *lpdwType = static_cast<uint32_t>(found->nType);
    uint32_t need = found->nType == KEYVALUE_STRING ? static_cast<uint32_t>(found->strData.size() + 1) : 0;
    if (lpData) {
        if (!lpdwSize || *lpdwSize < need) {
            if (lpdwSize) *lpdwSize = need;
            return 0;
        }
        std::memcpy(lpData, found->strData.c_str(), need);
    }
    if (lpdwSize) *lpdwSize = need;
    return 1;
}
