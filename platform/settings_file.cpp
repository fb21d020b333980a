#include "platform/settings_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/cp936_text.h"
#include "platform/host_path.h"

namespace {

constexpr size_t kValueLimit = 259;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The longest prefix of at most kValueLimit bytes that splits no double-byte character; a zero byte
// is a byte like any other here.
size_t ValueCut(std::string_view v) {
    size_t i = 0;
    while (i < v.size()) {
        size_t n = (Cp936IsLeadByte(v[i]) && i + 1 < v.size()) ? 2 : 1;
        if (i + n > kValueLimit) break;
        i += n;
    }
    return i;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Reads the text line by line as it arrives. Only the start of a line is kept: enough to tell a
// section line, to compare the key and to take a value of up to 259 bytes, so memory stays bounded
// whatever the length of a line.
class SettingsScanner {
public:
    SettingsScanner(std::string_view section, std::string_view key)
        : m_section(section), m_key(key), m_keep(section.size() + key.size() + kValueLimit + 64) {}

    void Feed(const char* p, size_t n) {
        for (size_t i = 0; i < n && !m_bFound; ++i) {
            if (p[i] == '\n') {
                EndLine();
                continue;
            }
            if (p[i] == '\r') continue;  // CR never counts, wherever it stands
            if (m_line.size() < m_keep) m_line.push_back(p[i]);
            else m_bCut = true;
        }
    }
    void Finish() {
        if (!m_bFound && (!m_line.empty() || m_bCut)) EndLine();
    }
    bool Found() const { return m_bFound; }
    const std::string& Value() const { return m_value; }

private:
    void EndLine() {
        std::string_view line = m_line;
        std::string_view body = Trim(line);
        if (!body.empty() && body.front() == '[') {
            // A section line; without its "]" (within what was kept) it opens no section we know.
            size_t close = body.find(']');
            m_bInSection = close != std::string_view::npos &&
                           Cp936EqualNoCase(Trim(body.substr(1, close - 1)), m_section);
        } else if (m_bInSection) {
            size_t eq = line.find('=');
            if (eq != std::string_view::npos && Cp936EqualNoCase(Trim(line.substr(0, eq)), m_key)) {
                std::string_view value = line.substr(eq + 1);
                m_value.assign(value.substr(0, ValueCut(value)));
                m_bFound = true;
            }
        }
        m_line.clear();
        m_bCut = false;
    }

    std::string_view m_section, m_key;
    size_t m_keep;
    std::string m_line;
    bool m_bCut = false;
    bool m_bInSection = false;
    bool m_bFound = false;
    std::string m_value;
};

}  // namespace

int SettingsFindString(std::string_view text, const char* lpszSection, const char* lpszKey, std::string* lpValue) {
    lpValue->clear();
    SettingsScanner scan(lpszSection ? lpszSection : "", lpszKey ? lpszKey : "");
    scan.Feed(text.data(), text.size());
    scan.Finish();
    if (!scan.Found()) return 0;
    *lpValue = scan.Value();
    return 1;
}

int SettingsReadString(const char* lpszPath, const char* lpszSection, const char* lpszKey, std::string* lpValue) {
    lpValue->clear();
    if (!lpszPath || !*lpszPath) return 0;
    MAPPEDPATH mapped{};
    if (!MapInternalPath(lpszPath, MAPUSE_READ, 0, &mapped) || mapped.fd < 0) return 0;
    SettingsScanner scan(lpszSection ? lpszSection : "", lpszKey ? lpszKey : "");
    char buf[16384];
    for (;;) {
        ssize_t n = ::read(mapped.fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        scan.Feed(buf, static_cast<size_t>(n));
        if (scan.Found()) break;
    }
    ::close(mapped.fd);
    scan.Finish();
    if (!scan.Found()) return 0;
    *lpValue = scan.Value();
    return 1;
}
