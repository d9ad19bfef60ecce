#pragma once
// A selected simulated card ready for a bridge flash update: a chip and a
// report layout of the test's choosing, the card's flash filled with an
// older image, images written to the test's folder, and the configuration
// byte the card held whenever a record arrived.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "sim/sim_card.h"
#include "support/mcu_update_fixture.h"

namespace telvoran::testing {

inline constexpr uint32_t kBridgeImageSize = 8u << 20;
inline constexpr uint32_t kDescriptorSlotAt = 0x520180;
inline constexpr uint32_t kConfigSectorAt = 0x70000;

// The windows an update opens: mode byte, address, length.
inline constexpr sim::FlashWindowRecord kDescriptorWindow{3, 0x520000, 0x10000};
inline constexpr sim::FlashWindowRecord kConfigWindow{2, 0x70000, 4096};
inline constexpr sim::FlashWindowRecord kPrivateWindow{3, 0x4F0000, 0x10000};
inline constexpr sim::FlashWindowRecord kCustomizedWindow{3, 0x500000, 0x300000};

struct BridgeImageSpec {
    uint32_t size = kBridgeImageSize;
    uint8_t seed = 1;
    std::string version = "25.01.01.01";
    uint32_t headerLen = 0x1234;
    uint32_t bootSize = 0x10000;
    std::string descriptorText = "IMAGE OWN TEXT!!";
};

// A string descriptor slot: its length byte, type 3, the text as UTF-16LE,
// zeros to the slot's end.
inline std::vector<uint8_t> descriptorSlot(std::string_view text) {
    std::vector<uint8_t> slot(0x80, 0);
    slot[0] = static_cast<uint8_t>(2 + 2 * text.size());
    slot[1] = 0x03;
    for (size_t i = 0; i < text.size(); ++i) {
        slot[2 + 2 * i] = static_cast<uint8_t>(text[i]);
    }
    return slot;
}

// A raw flash image: a filler that differs from seed to seed, the Firmware
// Area header, the version text, the card's ids and a string descriptor,
// each where the flash keeps it (when the image reaches there).
inline std::vector<uint8_t> bridgeImage(const BridgeImageSpec& spec = {}) {
    std::vector<uint8_t> image(spec.size);
    for (size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<uint8_t>((i * 131 + spec.seed * 17 + (i >> 12)) & 0xFF);
    }
    const auto put = [&image](size_t at, std::vector<uint8_t> bytes) {
        for (size_t i = 0; i < bytes.size() && at + i < image.size(); ++i) {
            image[at + i] = bytes[i];
        }
    };
    const auto bigEndian = [](uint32_t v) {
        return std::vector<uint8_t>{uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    };
    put(0x18000C, bigEndian(spec.headerLen));
    put(0x180010, bigEndian(spec.bootSize));
    std::vector<uint8_t> version(spec.version.begin(), spec.version.end());
    version.resize(16, 0);
    put(0x4F0000, version);
    put(0x520008, {0xCD, 0xAB, 0x00, 0x27});
    put(kDescriptorSlotAt, descriptorSlot(spec.descriptorText));
    return image;
}

// The flash as the update should leave it: the ranges it wrote hold what
// it wrote, byte 0 of the configuration sector what it set last, and every
// other byte what the card held before.
class ExpectedFlash {
public:
    explicit ExpectedFlash(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}

    void write(uint32_t address, std::span<const uint8_t> data) {
        std::copy(data.begin(), data.end(), m_bytes.begin() + address);
    }
    void setConfigByte(uint8_t value) { m_bytes[kConfigSectorAt] = value; }
    const std::vector<uint8_t>& bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

// "0x180000..0x19ffff" for each run of bytes that differ, at most a few.
inline std::string differingRanges(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected) {
    std::string text;
    int runs = 0;
    for (size_t i = 0; i < std::min(actual.size(), expected.size()) && runs < 6; ++i) {
        if (actual[i] == expected[i]) {
            continue;
        }
        size_t end = i;
        while (end < actual.size() && actual[end] != expected[end]) {
            ++end;
        }
        char line[64];
        std::snprintf(line, sizeof line, "0x%zx..0x%zx ", i, end - 1);
        text += line;
        ++runs;
        i = end;
    }
    return text;
}

// A suite run on both chips and both report layouts takes the chip's sector
// size and whether the card has small flash reports.
using ChipAndLayout = std::tuple<uint32_t, bool>;

inline sim::FlashChipModel chipWithSectors(uint32_t sectorSize) {
    return sectorSize == 0x1000 ? sim::kFlashChip4KiBSectors : sim::kFlashChip64KiBSectors;
}

inline sim::ReportLayout reportLayout(bool smallReports) {
    return smallReports ? sim::smallReportLayout() : sim::defaultReportLayout();
}

// The data bytes one flash write report carries.
inline uint32_t flashReportData(const sim::ReportLayout& layout) {
    return layout.shape(sim::ReportKind::FlashData).outputLength - 4u;
}

inline std::string chipAndLayoutName(const ::testing::TestParamInfo<ChipAndLayout>& param) {
    return std::string(std::get<0>(param.param) == 0x1000 ? "Sectors4KiB" : "Sectors64KiB") +
           (std::get<1>(param.param) ? "SmallReports" : "DefaultReports");
}

class UsbUpdateTest : public McuUpdateTest {
protected:
    void SetUp() override { plugCard(sim::kFlashChip64KiBSectors, sim::defaultReportLayout()); }

    void TearDown() override {
        McuUpdateTest::TearDown();
        watchedCard().store(nullptr);
    }

    void plugCard(const sim::FlashChipModel& flashChip, const sim::ReportLayout& layout, uint8_t deviceType = 16) {
        sim::SimCardConfig config;
        sim::useFlashChip(config, flashChip);
        config.layout = layout;
        config.tracing = false;  // whole images; the window log says enough
        setUpCard(config, deviceType);
        chip = flashChip;
        // The area flags of a freshly loaded library.
        core.m_chkPrivate = 0;
        core.m_chkCustomized = 0;
        core.m_settings.erase("USB_Burn_Area");
        core.Open_CB_DevFwUpdate_StateInfo(&recordWithConfigByte);
        watchedCard().store(card.get());
        configBytesSeen().clear();
        ASSERT_TRUE(card->loadFlash(0, cardFlash));
    }

    void replug(const sim::FlashChipModel& flashChip, const sim::ReportLayout& layout, uint8_t deviceType = 16) {
        TearDown();
        plugCard(flashChip, layout, deviceType);
    }

    bool acceptUsb(const std::filesystem::path& path) {
        const bool accepted = core.setFirmwareFile(0, widePath(path));
        UpdateRecords::take();
        return accepted;
    }

    // Accepts, starts and waits for one whole update; its records.
    std::vector<UpdateRecord> runUsbUpdate(const std::vector<uint8_t>& image) {
        return runUsbUpdate(writeImage(image, "bridge.hex"));
    }
    std::vector<UpdateRecord> runUsbUpdate(const std::filesystem::path& imageFile) {
        if (!acceptUsb(imageFile)) {
            ADD_FAILURE() << "the image was not accepted";
            return {};
        }
        card->clearFlashWindowLog();
        if (!core.startUsbFwUpdate()) {
            ADD_FAILURE() << "the update did not start";
            return UpdateRecords::take();
        }
        waitForUpdateEnd();
        return UpdateRecords::take();
    }

    uint8_t configByte() const { return card->flashBytes(kConfigSectorAt, 1)[0]; }

    // The configuration byte the card held as each record arrived, with
    // neighbours that repeat dropped.
    static std::vector<uint8_t> configByteSequence() {
        std::lock_guard guard(configMutex());
        std::vector<uint8_t> sequence = configBytesSeen();
        sequence.erase(std::unique(sequence.begin(), sequence.end()), sequence.end());
        return sequence;
    }

    std::vector<uint8_t> wholeFlash() const { return card->flashBytes(0, card->flashSize()); }

    ExpectedFlash expectedFlash() const {
        std::vector<uint8_t> bytes(card->flashSize(), 0xFF);
        std::copy(cardFlash.begin(), cardFlash.end(), bytes.begin());
        return ExpectedFlash(std::move(bytes));
    }

    sim::FlashChipModel chip;
    // What the card's flash holds before the update: an older image whose
    // configuration byte boots the Firmware Area.
    const std::vector<uint8_t>& cardFlash = olderImage();

private:
    static const std::vector<uint8_t>& olderImage() {
        static const std::vector<uint8_t> image = [] {
            auto bytes = bridgeImage({.seed = 9, .version = "24.10.22.01", .descriptorText = "CARD OWN TEXT..."});
            bytes[kConfigSectorAt] = 0x01;
            return bytes;
        }();
        return image;
    }
    static bool recordWithConfigByte(DevFwUpdateStateInfo* info) {
        if (sim::SimCard* watched = watchedCard().load()) {
            std::lock_guard guard(configMutex());
            configBytesSeen().push_back(watched->flashBytes(kConfigSectorAt, 1)[0]);
        }
        return UpdateRecords::record(info);
    }
    static std::atomic<sim::SimCard*>& watchedCard() {
        static std::atomic<sim::SimCard*> card{nullptr};
        return card;
    }
    static std::mutex& configMutex() {
        static std::mutex m;
        return m;
    }
    static std::vector<uint8_t>& configBytesSeen() {
        static std::vector<uint8_t> seen;
        return seen;
    }
};

} // namespace telvoran::testing
