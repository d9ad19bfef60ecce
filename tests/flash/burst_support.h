/*
 * Test helpers that keep what a burst transfer sends out. ProgressRecorder turns each
 * firmware-update-state callback into a SeenProgress and adds it to one list shared by the whole
 * process. WriteRecorder is an I2C device that stores each write whole. Both guard their lists
 * with a mutex and return copies when read.
 */
#pragma once
// Progress records and light writes seen while a burst transfer runs.
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/i2c_bus.h"
#include "telvoran/telvoran.h"

namespace telvoran::testing {

// Status and message stay empty when the callback got null for them; fileTextsNull is true only
// when both file texts were null.
struct SeenProgress {
    std::optional<std::string> status;
    std::optional<std::string> message;
    float percent = 0.0f;
    bool fileTextsNull = true;
};

// The firmware-update-state callback takes no context, so what it sees goes
// to one process-wide list.
class ProgressRecorder {
public:
    // Construction and destruction both clear the one shared list. A recorder created inside a
    // test therefore wipes what an outer recorder had seen, and it sees only what comes after it.
    ProgressRecorder() { records().clear(); }
    ~ProgressRecorder() { records().clear(); }

    static bool callback(DevFwUpdateStateInfo* info) {
        SeenProgress seen;
        if (info->status != nullptr) {
            seen.status = info->status;
        }
        if (info->message != nullptr) {
            seen.message = info->message;
        }
        seen.percent = info->percent;
        seen.fileTextsNull = info->usbFileText == nullptr && info->mcuFileText == nullptr;
        // The lock covers only the append, because the record is built from info before it.
        std::lock_guard lock(mutex());
        records().push_back(std::move(seen));
        return true;
    }

    // Returns a copy taken under the lock.
    std::vector<SeenProgress> seen() const {
        std::lock_guard lock(mutex());
        return records();
    }
    std::vector<float> percents() const {
        std::vector<float> values;
        for (const SeenProgress& record : seen()) {
            values.push_back(record.percent);
        }
        return values;
    }

private:
    // Function-local statics, so the list and its lock exist from their first use.
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::vector<SeenProgress>& records() {
        static std::vector<SeenProgress> r;
        return r;
    }
};

// A microcontroller that only records what is written to it.
class WriteRecorder final : public sim::I2cDevice {
public:
    // Each write is kept whole as one vector and always reported as a success; read also succeeds
    // and leaves the buffer untouched.
    bool write(std::span<const uint8_t> bytes) override {
        std::lock_guard lock(m_mutex);
        m_writes.emplace_back(bytes.begin(), bytes.end());
        return true;
    }
    bool read(std::span<uint8_t>) override { return true; }

    std::vector<std::vector<uint8_t>> writes() const {
        std::lock_guard lock(m_mutex);
        return m_writes;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::vector<uint8_t>> m_writes;
};

} // namespace telvoran::testing
