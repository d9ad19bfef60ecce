#pragma once
// A file written whole or not at all: the bytes go to a new temporary file
// in the destination's folder, which replaces the destination only once
// every byte is written. The destination's name is predictable and its
// folder may be shared, so nothing at that name (a link included) is
// opened or followed: rename() replaces the name itself.
#include <filesystem>
#include <string>
#include <string_view>

namespace VideoConsoleCore {

class ReplacingFile {
public:
    // Creates the temporary file (owner read-write); isOpen() says whether
    // that worked.
    explicit ReplacingFile(const std::filesystem::path& destination);
    // Removes the temporary file unless commit() put it in place.
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    // False once any write failed (a full file system, a file-size limit).
    bool write(std::string_view bytes);
    // Puts the whole file at the destination: true when every byte was
    // written and the rename went through; otherwise nothing is left.
    bool commit();

private:
    bool flushBuffer();
    void discard();

    std::filesystem::path m_destination;
    std::filesystem::path m_temporary;
    std::string m_buffer;
    int m_fd = -1;
    bool m_failed = false;
};

} // namespace VideoConsoleCore
