// A caller's callback may call back in from inside any record it gets, and
// start an update there. Each row of the table has one export send its
// record and starts the microcontroller or the bridge update from inside
// it: the update then runs to its end and the card holds the image, or the
// start is refused as telvoran.h says, and nothing races (the suite also
// runs under ThreadSanitizer).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "classapi/tool_core_controller.h"
#include "platform/clock.h"
#include "sim/sim_bus.h"
#include "support/debug_capture.h"
#include "support/mcu_update_fixture.h"
#include "support/temp_folder.h"
#include "support/usb_update_fixture.h"
#include "telvoran/telvoran.h"
#include "telvoran/tool_core.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using telvoran::testing::DebugCapture;
using telvoran::testing::TempFolder;
using VideoConsoleCore::ToolCoreControllerImp;

enum class Kind { Microcontroller, Bridge };

// Which record a row starts the update from.
enum class Fires {
    DeviceState,
    FileText,        // a file selection's or version query's
    Initialization,  // "Updating initialization"
    StartRefusal,    // "UpdateFailed" with a null message
    Progress,        // "Updating"
    StepFailure,     // a message alone
    Result,          // "UpdateCompleted" or "UpdateFailed" with its message
    AudioInfo,
    LightInfo,
    ScanList,
};

struct SeenRecord {
    std::optional<std::string> status;
    std::optional<std::string> message;
};

// The start made from inside the armed record, and what came of it.
struct InsideStart {
    std::atomic<bool> armed{false};
    // Set before arming, read only once armed.
    Fires fires = Fires::DeviceState;
    Kind kind = Kind::Microcontroller;
    std::function<void()> beforeStart;
    // Instead of starting, notes how many exchanges the card had seen.
    bool countOnly = false;
    std::atomic<telvoran::sim::SimCard*> card{nullptr};
    std::optional<uint64_t> exchangesAtRecord;

    std::mutex mutex;
    std::optional<bool> started;
    bool updatingThen = false;
    telvoran::platform::Clock::Duration elapsedAtRecord{};
    std::string lines;
    // The update record the start was made from.
    std::optional<SeenRecord> firing;
    std::vector<SeenRecord> recordsOfTheStart;
    std::vector<SeenRecord> records;
};

InsideStart& inside() {
    static auto* const state = new InsideStart;
    return *state;
}

// Never destroyed: the update thread of the last row may still sleep on it
// at exit.
telvoran::platform::VirtualClock& processClock() {
    static auto* const clock = new telvoran::platform::VirtualClock;
    return *clock;
}

DebugCapture& debug() {
    static auto* const capture = new DebugCapture;
    return *capture;
}

std::optional<std::string> textOf(const char* text) {
    return text != nullptr ? std::optional<std::string>(text) : std::nullopt;
}

size_t recordCount() {
    std::lock_guard guard(inside().mutex);
    return inside().records.size();
}

void startInside() {
    InsideStart& state = inside();
    if (state.countOnly) {
        const uint64_t exchanges = state.card.load()->exchangeCount();
        std::lock_guard guard(state.mutex);
        state.exchangesAtRecord = exchanges;
        return;
    }
    if (state.beforeStart) {
        state.beforeStart();
    }
    const auto elapsed = processClock().elapsed();
    const bool updating = KOVRSDK_Check_IsFirmwareUpdating() == 1;
    const size_t linesBefore = debug().text().size();
    const size_t recordsBefore = recordCount();
    const bool started =
        state.kind == Kind::Microcontroller ? KOVRSDK_Start_MCU_FwUpdate() : KOVRSDK_Start_USB_FwUpdate();
    const std::string lines = debug().text().substr(linesBefore);
    std::lock_guard guard(state.mutex);
    if (recordsBefore > 0) {
        state.firing = state.records[recordsBefore - 1];
    }
    state.started = started;
    state.updatingThen = updating;
    state.elapsedAtRecord = elapsed;
    state.lines = lines;
    state.recordsOfTheStart.assign(state.records.begin() + static_cast<std::ptrdiff_t>(recordsBefore),
                                   state.records.end());
}

void startIfArmed(Fires record) {
    InsideStart& state = inside();
    if (!state.armed.load() || state.fires != record || !state.armed.exchange(false)) {
        return;
    }
    startInside();
}

Fires kindOfUpdateRecord(const DevFwUpdateStateInfo& info) {
    const std::optional<std::string> status = textOf(info.status);
    if (info.usbFileText != nullptr || info.mcuFileText != nullptr) {
        return Fires::FileText;
    }
    if (status == "Updating initialization") {
        return Fires::Initialization;
    }
    if (status == "Updating") {
        return Fires::Progress;
    }
    if (!status) {
        return Fires::StepFailure;
    }
    return info.message == nullptr ? Fires::StartRefusal : Fires::Result;
}

bool updateRecord(DevFwUpdateStateInfo* info) {
    {
        std::lock_guard guard(inside().mutex);
        inside().records.push_back({textOf(info->status), textOf(info->message)});
    }
    startIfArmed(kindOfUpdateRecord(*info));
    return true;
}

bool deviceRecord(DeviceStateInfo*) {
    startIfArmed(Fires::DeviceState);
    return true;
}

bool audioRecord(void*) {
    startIfArmed(Fires::AudioInfo);
    return true;
}

bool lightRecord(void*) {
    startIfArmed(Fires::LightInfo);
    return true;
}

void scanRecord(DeviceListEntry*, uint16_t) { startIfArmed(Fires::ScanList); }

ToolCoreControllerImp& controller() { return *static_cast<ToolCoreControllerImp*>(createToolCore()); }

constexpr uint8_t kMcuAddress = 0x1A;
// The Firmware Area the bridge update writes under "USB_Burn_Area" 1:
// Header_len + Boot_Size raised to whole 64 KiB sectors.
constexpr uint32_t kFirmwareArea = 0x180000;
constexpr uint32_t kFirmwareAreaWritten = 0x20000;

const std::vector<uint8_t>& baseBridgeImage() {
    static const auto image = telvoran::testing::bridgeImage({.size = 0x530000});
    return image;
}

void writeFile(const fs::path& file, const std::vector<uint8_t>& bytes) {
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// What a row's call works with.
struct RowContext {
    std::shared_ptr<telvoran::sim::SimCard> card;
    fs::path mcuImage;
    fs::path bridgeImage;
};

// What the start from inside the record comes to: nullopt when it runs to
// its end, else the line that refuses it and the records it still sends.
struct Refusal {
    std::string line;
    std::vector<std::string> statuses;
};

struct Row {
    const char* name;
    Fires fires;
    // The call that sends the record.
    std::function<void(RowContext&)> call;
    // Images accepted before the call besides the one the start writes.
    bool needsMcuImage = false;
    bool needsBridgeImage = false;
    std::function<std::optional<Refusal>(Kind)> refusal = [](Kind) { return std::nullopt; };
    // The result of the update the row's call starts itself, if any.
    std::optional<std::string> ownUpdateResult;
    std::function<void(RowContext&)> prepare;
    std::function<void(RowContext&)> beforeStart;
    // The message of the update record the start is made from, when it is
    // checked.
    std::optional<std::string> firingMessage;
};

std::optional<Refusal> alreadyUpdating(Kind) { return Refusal{"You are already updating!\n", {}}; }

std::optional<Refusal> flashCallRunning(Kind) {
    return Refusal{"A flash call is running on this thread; this call is refused.\n", {}};
}

// From inside a record of a running update: its own kind's image is used up,
// the other kind's waits.
std::function<std::optional<Refusal>(Kind)> duringUpdateOf(Kind running) {
    return [running](Kind started) -> std::optional<Refusal> {
        return Refusal{started == running ? "Please select the burn file !\n" : "You are already updating!\n", {}};
    };
}

bool setImage(Kind kind, const fs::path& path) {
    return kind == Kind::Microcontroller ? KOVRSDK_Set_MCU_BinFile(path.u16string().c_str())
                                         : KOVRSDK_Set_USB_HexFile(path.u16string().c_str());
}

void freeText(char* text) { KOVRSDK_Free_PeCHAR(&text); }

std::vector<Row> rows() {
    const auto mcuNotAnswering = [](RowContext& row) { row.card->setI2cNak(kMcuAddress, true); };
    const auto mcuAnswering = [](RowContext& row) { row.card->setI2cNak(kMcuAddress, false); };
    return {
        {"KOVRSDK_Get_Device_USBType", Fires::DeviceState, [](RowContext&) { KOVRSDK_Get_Device_USBType(); }},
        {"KOVRSDK_Get_USB_FW_Ver", Fires::DeviceState, [](RowContext&) { freeText(KOVRSDK_Get_USB_FW_Ver()); }},
        {"KOVRSDK_Get_MCU_FW_Ver", Fires::DeviceState, [](RowContext&) { freeText(KOVRSDK_Get_MCU_FW_Ver()); }},
        {"KOVRSDK_Get_HDMI_Info", Fires::DeviceState, [](RowContext&) { KOVRSDK_Get_HDMI_Info(); }},
        {"KOVRSDK_Get_MCU_Info", Fires::DeviceState, [](RowContext&) { KOVRSDK_Get_MCU_Info(); }},
        {"KOVRSDK_Get_USB_APP_Info", Fires::DeviceState, [](RowContext&) { KOVRSDK_Get_USB_APP_Info(); }},
        {"KOVRSDK_Check_Is_MCU_OnBoard", Fires::DeviceState, [](RowContext&) { KOVRSDK_Check_Is_MCU_OnBoard(); }},
        {"KOVRSDK_Check_Is_AudioIC_OnBoard", Fires::DeviceState,
         [](RowContext&) { KOVRSDK_Check_Is_AudioIC_OnBoard(); }},
        {"KOVRSDK_Enter_Boot_Mode, the MCU not answering", Fires::DeviceState,
         [](RowContext&) { KOVRSDK_Enter_Boot_Mode(); }, false, false, [](Kind) { return std::nullopt; },
         std::nullopt, mcuNotAnswering, mcuAnswering},
        {"KOVRSDK_Set_GPIO_LED on a card without one", Fires::DeviceState,
         [](RowContext&) { KOVRSDK_Set_GPIO_LED(0x80); }},
        {"KOVRSDK_Set_Update_GPIO_LED_Lights on a card without a GPIO LED", Fires::DeviceState,
         [](RowContext&) { KOVRSDK_Set_Update_GPIO_LED_Lights(0, 0x80, 0); }},
        {"KOVRSDK_Scan_DeviceList", Fires::ScanList,
         [](RowContext&) {
             DeviceListEntry* list = nullptr;
             uint16_t count = 0;
             KOVRSDK_Scan_DeviceList(&list, &count);
             KOVRSDK_Free_DeviceList(&list, &count);
         }},
        {"KOVRSDK_Set_MCU_BinFile", Fires::FileText,
         [](RowContext& row) { setImage(Kind::Microcontroller, row.mcuImage); }},
        {"KOVRSDK_Set_USB_HexFile", Fires::FileText,
         [](RowContext& row) { setImage(Kind::Bridge, row.bridgeImage); }},
        {"KOVRSDK_Get_MCU_BinFile_Ver", Fires::FileText, [](RowContext&) { freeText(KOVRSDK_Get_MCU_BinFile_Ver()); }},
        {"KOVRSDK_Get_USB_HexFile_Ver", Fires::FileText, [](RowContext&) { freeText(KOVRSDK_Get_USB_HexFile_Ver()); }},
        {"KOVRSDK_Start_MCU_FwUpdate", Fires::Initialization, [](RowContext&) { KOVRSDK_Start_MCU_FwUpdate(); },
         true, false, alreadyUpdating, "UpdateCompleted"},
        {"KOVRSDK_Start_USB_FwUpdate", Fires::Initialization, [](RowContext&) { KOVRSDK_Start_USB_FwUpdate(); },
         false, true, alreadyUpdating, "UpdateCompleted"},
        {"KOVRSDK_Start_USB_FwUpdate refusing an image changed since it was accepted", Fires::StartRefusal,
         [](RowContext&) { KOVRSDK_Start_USB_FwUpdate(); }, false, true,
         [](Kind kind) -> std::optional<Refusal> {
             if (kind == Kind::Microcontroller) {
                 return std::nullopt;
             }
             return Refusal{"Please select the burn file !", {"UpdateFailed"}};
         },
         std::nullopt,
         [](RowContext& row) {
             const fs::path image = row.bridgeImage.parent_path() / "changed.hex";
             std::vector<uint8_t> changed = baseBridgeImage();
             writeFile(image, changed);
             ASSERT_TRUE(setImage(Kind::Bridge, image));
             changed[kFirmwareArea + 0x100] ^= 0xFF;
             writeFile(image, changed);
         }},
        {"KOVRSDK_Start_USB_FwUpdate refusing an image it cannot write whole", Fires::StartRefusal,
         [](RowContext&) { KOVRSDK_Start_USB_FwUpdate(); }, false, true,
         [](Kind kind) -> std::optional<Refusal> {
             if (kind == Kind::Microcontroller) {
                 return std::nullopt;
             }
             return Refusal{"The Firmware Area length in the image (Header_len + Boot_Size) is 0",
                            {"Updating initialization", "UpdateFailed"}};
         },
         std::nullopt,
         [](RowContext& row) {
             // Accepted (the check reads no area setting), refused at the start.
             const fs::path image = row.bridgeImage.parent_path() / "no-firmware-area.hex";
             writeFile(image, telvoran::testing::bridgeImage({.size = 0x530000, .headerLen = 0, .bootSize = 0}));
             ASSERT_TRUE(setImage(Kind::Bridge, image));
         }},
        {"the microcontroller update's progress", Fires::Progress, [](RowContext&) { KOVRSDK_Start_MCU_FwUpdate(); },
         true, false, duringUpdateOf(Kind::Microcontroller), "UpdateCompleted"},
        {"the microcontroller update's failed step", Fires::StepFailure,
         [](RowContext& row) {
             row.card->setI2cNak(kMcuAddress, true);
             KOVRSDK_Start_MCU_FwUpdate();
         },
         true, false, duringUpdateOf(Kind::Microcontroller), "UpdateFailed"},
        {"the microcontroller update's result", Fires::Result, [](RowContext&) { KOVRSDK_Start_MCU_FwUpdate(); },
         true, false, duringUpdateOf(Kind::Microcontroller), "UpdateCompleted"},
        {"the bridge update's progress", Fires::Progress, [](RowContext&) { KOVRSDK_Start_USB_FwUpdate(); }, false,
         true, duringUpdateOf(Kind::Bridge), "UpdateCompleted"},
        {"the bridge update's result", Fires::Result, [](RowContext&) { KOVRSDK_Start_USB_FwUpdate(); }, false, true,
         duringUpdateOf(Kind::Bridge), "UpdateCompleted"},
        {"KOVRSDK_Set_HDCP_Rx_Key writing the bridge flash (the MCU not answering)", Fires::Progress,
         [](RowContext& row) {
             row.card->setI2cNak(kMcuAddress, true);
             KOVRSDK_Set_HDCP_Rx_Key(1);
             row.card->setI2cNak(kMcuAddress, false);
         },
         false, false, flashCallRunning, std::nullopt, nullptr, nullptr, "USB firmware is updating.."},
        {"parseAudioControl reading the audio state", Fires::AudioInfo,
         [](RowContext&) {
             VideoConsoleCore::AudioControl read{};
             read.readRequest = 1;
             controller().parseAudioControl(&read);
         }},
        {"parseAudioControl switching HDCP in the bridge flash (the MCU not answering)", Fires::Progress,
         [](RowContext& row) {
             controller().clearOldDeviceBuffer();
             VideoConsoleCore::AudioControl command{};
             command.hdcpEnable = 1;
             row.card->setI2cNak(kMcuAddress, true);
             controller().parseAudioControl(&command);
             row.card->setI2cNak(kMcuAddress, false);
         },
         false, false, flashCallRunning, std::nullopt, nullptr, nullptr, "USB firmware is updating.."},
        {"parseLightControl reading the LED table", Fires::LightInfo,
         [](RowContext&) {
             VideoConsoleCore::LightCommand read{};
             read.command = 2;
             read.readRequest = 1;
             controller().parseLightControl(&read);
         }},
        {"parseDiagnostic copying the log while there is none", Fires::DeviceState,
         [](RowContext&) {
             VideoConsoleCore::DiagnosticCommand dump;
             dump.dumpLog = 1;
             controller().parseDiagnostic(&dump);
         }},
        {"cb_GetFirmwareInfo", Fires::DeviceState, [](RowContext&) { controller().cb_GetFirmwareInfo(); }},
        {"updateFirmwareUpdate", Fires::Initialization, [](RowContext&) { controller().updateFirmwareUpdate(); },
         true, false, alreadyUpdating, "UpdateCompleted"},
    };
}

// The library started once for the program from its own settings: every
// image accepted as it is, the bridge written in its Firmware Area only,
// no log file; a card of a type without update lights, plugged in anew
// for each row.
class StartsInsideRecords : public ::testing::TestWithParam<Kind> {
protected:
    static void SetUpTestSuite() {
        static bool started = false;
        if (std::exchange(started, true)) {
            return;
        }
        debug();
        static telvoran::platform::ScopedClock useClock(processClock());
        static TempFolder settingsFolder;
        settingsFolder.write("setting.cfg", "DevIDNum=1\nDevDrvID0=VID_ABCD&PID_2700\nFW_Overwrite=99\n"
                                            "EnableLocalLogging=0\nUSB_Burn_Area=1\n");
        ASSERT_TRUE(KOVRSDK_Init((settingsFolder.path() / "setting.cfg").u16string().c_str()));
        ASSERT_EQ(KOVRSDK_Open_CB_DevFwUpdate_StateInfo(&updateRecord), 1);
        ASSERT_EQ(KOVRSDK_Open_CB_Device_StateInfo(&deviceRecord), 1);
        ASSERT_EQ(KOVRSDK_Open_CB_Scan_DeviceList(&scanRecord), 1);
        ASSERT_EQ(controller().init(), 0);
        ASSERT_EQ(controller().CB_RegisterAudioInfo(&audioRecord), 1);
        ASSERT_EQ(controller().CB_RegisterLightInfo(&lightRecord), 1);
    }

    void TearDown() override {
        waitWhileUpdating();
        telvoran::sim::SimBus::instance().detachAll();
    }

    // A new card, selected; its microcontroller reports a type without
    // update lights.
    static std::shared_ptr<telvoran::sim::SimCard> plugCard() {
        telvoran::sim::SimBus::instance().detachAll();
        telvoran::sim::SimCardConfig config;
        telvoran::sim::useFlashChip(config, telvoran::sim::kFlashChip64KiBSectors);
        config.tracing = false;
        config.microcontroller->firmware.deviceType = 16;
        config.microcontroller->recording = false;
        auto card = telvoran::sim::SimBus::instance().attach(config);
        DeviceListEntry* list = nullptr;
        uint16_t count = 0;
        const bool selected = card != nullptr && KOVRSDK_Scan_DeviceList(&list, &count) && count == 1 &&
                              KOVRSDK_Select_Device(&list[0]);
        KOVRSDK_Free_DeviceList(&list, &count);
        return selected ? card : nullptr;
    }

    // Waits in real time, bounded, until no update runs.
    static void waitWhileUpdating() {
        for (int polls = 0; KOVRSDK_Check_IsFirmwareUpdating() == 1 && polls < 40000; ++polls) {
            std::this_thread::sleep_for(500us);
        }
        ASSERT_EQ(KOVRSDK_Check_IsFirmwareUpdating(), 0) << "the update did not end";
    }

    static std::vector<SeenRecord> takeRecords() {
        std::lock_guard guard(inside().mutex);
        return std::exchange(inside().records, {});
    }

    // An image of each kind that differs from row to row, so that the card
    // holding one shows which row wrote it: the bridge image differs in one
    // byte of its Firmware Area.
    static std::vector<uint8_t> mcuImageOfRow(size_t row) {
        return telvoran::testing::mcuImage(0x900, {}, static_cast<uint8_t>(row + 1));
    }
    static constexpr uint32_t kRowByte = kFirmwareArea + 0x40;
    static uint8_t rowByte(size_t row) { return static_cast<uint8_t>(row + 1); }
    // The bridge image file of the test, made the row's.
    fs::path bridgeImageOfRow(size_t row) {
        const fs::path file = folder.path() / "image.hex";
        if (!fs::exists(file)) {
            writeFile(file, baseBridgeImage());
        }
        std::fstream image(file, std::ios::in | std::ios::out | std::ios::binary);
        image.seekp(kRowByte);
        image.put(static_cast<char>(rowByte(row)));
        return file;
    }

    fs::path write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        const fs::path file = folder.path() / name;
        writeFile(file, bytes);
        return file;
    }

    static void checkCardHolds(Kind kind, const RowContext& context, size_t row) {
        if (kind == Kind::Microcontroller) {
            const auto image = telvoran::testing::paddedToBlocks(mcuImageOfRow(row));
            EXPECT_TRUE(context.card->microcontroller()->bootLoader().flash(
                            0x1000, static_cast<uint32_t>(image.size())) == image);
            return;
        }
        const std::vector<uint8_t>& image = baseBridgeImage();
        std::vector<uint8_t> area(image.begin() + kFirmwareArea, image.begin() + kFirmwareArea + kFirmwareAreaWritten);
        area[kRowByte - kFirmwareArea] = rowByte(row);
        EXPECT_TRUE(context.card->flashBytes(kFirmwareArea, kFirmwareAreaWritten) == area);
    }

    void runRow(const Row& row, size_t index);
    // Arms the start of `kind` from inside the next record of `fires`, or
    // only the count of the card's exchanges there.
    static void arm(Fires fires, Kind kind, bool countOnly = false, std::function<void()> beforeStart = {}) {
        InsideStart& state = inside();
        {
            std::lock_guard guard(state.mutex);
            state.started.reset();
            state.lines.clear();
            state.recordsOfTheStart.clear();
            state.firing.reset();
            state.exchangesAtRecord.reset();
        }
        state.countOnly = countOnly;
        state.beforeStart = std::move(beforeStart);
        state.fires = fires;
        state.kind = kind;
        state.armed = true;
    }

    TempFolder folder;
};

void StartsInsideRecords::runRow(const Row& row, size_t index) {
    const Kind kind = GetParam();
    RowContext context{plugCard(), write("image.bin", mcuImageOfRow(index)), bridgeImageOfRow(index)};
    ASSERT_NE(context.card, nullptr);
    if (row.needsMcuImage || kind == Kind::Microcontroller) {
        ASSERT_TRUE(setImage(Kind::Microcontroller, context.mcuImage));
    }
    if (row.needsBridgeImage || kind == Kind::Bridge) {
        ASSERT_TRUE(setImage(Kind::Bridge, context.bridgeImage));
    }
    if (row.prepare) {
        row.prepare(context);
    }
    InsideStart& state = inside();
    state.card = context.card.get();
    const std::optional<Refusal> refusal = row.refusal(kind);
    // A record that is to start an update goes out once the call is done
    // with the card: made once more without the start, nothing follows it.
    if (!refusal) {
        arm(row.fires, kind, true);
        row.call(context);
        ASSERT_FALSE(state.armed.exchange(false)) << "the record never came";
        std::lock_guard guard(state.mutex);
        EXPECT_EQ(state.exchangesAtRecord, context.card->exchangeCount())
            << "the call went on with the card after its record";
    }
    takeRecords();
    arm(row.fires, kind, false, row.beforeStart ? std::function<void()>([&] { row.beforeStart(context); }) : nullptr);
    row.call(context);
    waitWhileUpdating();
    const bool neverFired = state.armed.exchange(false);
    state.beforeStart = nullptr;
    ASSERT_FALSE(neverFired) << "the record never came";

    const std::vector<SeenRecord> records = takeRecords();
    std::lock_guard guard(state.mutex);
    ASSERT_TRUE(state.started.has_value());
    if (row.firingMessage) {
        ASSERT_TRUE(state.firing.has_value());
        EXPECT_EQ(state.firing->message, *row.firingMessage);
    }
    if (!refusal) {
        EXPECT_TRUE(*state.started) << state.lines;
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records.back().status, "UpdateCompleted") << records.back().message.value_or("");
        checkCardHolds(kind, context, index);
        return;
    }
    EXPECT_FALSE(*state.started);
    EXPECT_THAT(state.lines, ::testing::HasSubstr(refusal->line));
    std::vector<std::string> statuses;
    for (const SeenRecord& record : state.recordsOfTheStart) {
        statuses.push_back(record.status.value_or("(none)"));
    }
    EXPECT_EQ(statuses, refusal->statuses);
    if (row.ownUpdateResult) {
        // A record of the update the row's call started came while it ran.
        EXPECT_TRUE(state.updatingThen);
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records.back().status, *row.ownUpdateResult);
    }
}

TEST_P(StartsInsideRecords, EachStartRunsToItsEndOrIsRefusedAsTheHeaderSays) {
    const std::vector<Row> table = rows();
    for (size_t index = 0; index < table.size(); ++index) {
        SCOPED_TRACE(table[index].name);
        runRow(table[index], index);
    }
}

// The update state stays set for a short pause after the last record, while
// the update thread ends: a start from inside that record is refused, and
// one made once KOVRSDK_Check_IsFirmwareUpdating says 0 runs.
TEST_P(StartsInsideRecords, TheNextStartWaitsForTheUpdateStateToClear) {
    const Kind kind = GetParam();
    const Kind next = kind == Kind::Microcontroller ? Kind::Bridge : Kind::Microcontroller;
    const RowContext context{plugCard(), write("image.bin", mcuImageOfRow(0)), bridgeImageOfRow(0)};
    ASSERT_NE(context.card, nullptr);
    ASSERT_TRUE(setImage(Kind::Microcontroller, context.mcuImage));
    ASSERT_TRUE(setImage(Kind::Bridge, context.bridgeImage));
    arm(Fires::Result, next);
    ASSERT_TRUE(kind == Kind::Microcontroller ? KOVRSDK_Start_MCU_FwUpdate() : KOVRSDK_Start_USB_FwUpdate());
    waitWhileUpdating();
    const auto pause = processClock().elapsed();
    ASSERT_FALSE(inside().armed.exchange(false)) << "the last record never came";
    {
        std::lock_guard guard(inside().mutex);
        EXPECT_TRUE(inside().updatingThen);
        EXPECT_EQ(inside().started, false);
        EXPECT_THAT(inside().lines, ::testing::HasSubstr("You are already updating!\n"));
        const auto pauseAfterRecord = pause - inside().elapsedAtRecord;
        if (kind == Kind::Microcontroller) {
            EXPECT_GE(pauseAfterRecord, 200ms);
            EXPECT_LT(pauseAfterRecord, 250ms);
        } else {
            EXPECT_GE(pauseAfterRecord, 40ms);
            EXPECT_LT(pauseAfterRecord, 100ms);
        }
    }
    takeRecords();
    ASSERT_TRUE(next == Kind::Microcontroller ? KOVRSDK_Start_MCU_FwUpdate() : KOVRSDK_Start_USB_FwUpdate());
    waitWhileUpdating();
    const std::vector<SeenRecord> records = takeRecords();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().status, "UpdateCompleted");
}

INSTANTIATE_TEST_SUITE_P(BothKinds, StartsInsideRecords,
                         ::testing::Values(Kind::Microcontroller, Kind::Bridge),
                         [](const ::testing::TestParamInfo<Kind>& kind) {
                             return kind.param == Kind::Microcontroller ? "Microcontroller" : "Bridge";
                         });

} // namespace
