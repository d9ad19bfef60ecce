// Loading a firmware image whole from the file slot.
#include <sys/stat.h>

#include <algorithm>
#include <limits>
#include <new>

#include "core/video_console_core.h"
#include "flash/firmware_file.h"

namespace VideoConsoleCore {

bool VideoConsoleCoreImp::loadFirmwareFile(uint64_t maxSize) {
    // An earlier image and file are dropped first, whatever follows.
    closeFirmwareFile();
    g_dwRead = 0;
    if (openFirmwareFile(1) != 0) {
        return false;
    }
    struct stat info {};
    const uint64_t limit = std::min<uint64_t>(maxSize, std::numeric_limits<uint32_t>::max());
    bool loaded = ::fstat(m_hFwFile, &info) == 0 && static_cast<uint64_t>(info.st_size) <= limit;
    if (loaded) {
        const auto size = static_cast<size_t>(info.st_size);
        try {
            // The image is always followed by a zero byte.
            g_FileString.assign(size + 1, 0);
            loaded = readFileData(std::span(g_FileString).first(size)) == size;
        } catch (const std::bad_alloc&) {
            loaded = false;
        }
        if (loaded) {
            g_dwRead = static_cast<uint32_t>(size);
        }
    }
    if (!loaded) {
        closeFirmwareFile();
    }
    return loaded;
}

} // namespace VideoConsoleCore
