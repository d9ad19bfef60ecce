// A card behind the Linux backends as on a real machine: the fake kernel
// hands each hidraw write and HIDIOCGINPUT request to a simulated card, so
// init, scan, selection, the USB type and a whole microcontroller update run
// through the hidraw and sysfs code exactly as they would on a real card.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <linux/hidraw.h>

#include "core/video_console_core.h"
#include "platform/clock.h"
#include "platform/linux/linux_devices.h"
#include "sim/sim_card.h"
#include "sim/sim_microcontroller.h"
#include "sim/sim_models.h"
#include "support/debug_capture.h"
#include "support/fake_device_io.h"
#include "support/fake_sysfs.h"
#include "telvoran/telvoran.h"

namespace {

namespace fs = std::filesystem;
using telvoran::sim::SimCard;
using telvoran::testing::FakeDeviceIo;
using telvoran::testing::FakeSysfs;

constexpr const char* kTarnImage = "QuenmarTARN_MM32_APP_v0E.07.80.0202_20220615.bin";

std::u16string wide(const fs::path& path) {
    const std::string text = path.string();
    return {text.begin(), text.end()};
}

// What the kernel does with a card's answer: the bytes it received, or the
// error of a failed control transfer.
int kernelResult(SimCard::Outcome outcome, int received) {
    switch (outcome) {
    case SimCard::Outcome::Done: return received;
    case SimCard::Outcome::NoAnswer: return -ETIMEDOUT;
    case SimCard::Outcome::Failed: break;
    }
    return -EIO;
}

// A TARN card whose descriptor declares media keys before its vendor
// collection: its node is two interfaces.
telvoran::sim::SimCardConfig tarnWithMediaKeys() {
    auto config = *telvoran::sim::modelConfig("TARN", 1);
    config.layout.consumerControlFirst = true;
    return config;
}

// The machine: a USB 3 controller with the card on its super-speed root
// hub, the card's node hidraw3 beside a keyboard's hidraw1. It lives for
// the whole process: the library keeps the card open past the test.
struct Machine {
    Machine() {
        tree.addRootHub(1, "480", 2);
        tree.addRootHub(2, "5000", 2);
        tree.pairPorts("usb1", 1, "usb2", 1);
        tree.pairPorts("usb1", 2, "usb2", 2);
        const auto& identity = card->identity();
        const std::string keyboard =
            tree.plug("usb1", 1, {.vendorId = 0x046D, .productId = 0xC31C, .speed = "1.5", .serial = std::nullopt});
        tree.addHidraw(keyboard, 1, {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0xC0}, "0003:0000046D:0000C31C");
        const std::string name = tree.plug(
            "usb2", 2, {.vendorId = identity.vendorId, .productId = identity.productId, .serial = identity.serial});
        tree.addHidraw(name, 3, card->reportDescriptor(),
                       fmt::format("0003:0000{:04X}:0000{:04X}", identity.vendorId, identity.productId));
        card->setAttached(true);

        io.onOpen([this] { card->hostOpened(); });
        io.onWrite([this](std::span<const uint8_t> report) {
            return static_cast<ssize_t>(kernelResult(card->takeOutputReport(report), static_cast<int>(report.size())));
        });
        io.onIoctl(answerInputReport());
    }

    // The kernel's HIDIOCGINPUT on the card's node.
    FakeDeviceIo::IoctlHandler answerInputReport() {
        return [this](unsigned long request, std::span<uint8_t> argument) {
            if (_IOC_NR(request) != _IOC_NR(HIDIOCGINPUT(0)) || _IOC_TYPE(request) != 'H' || argument.empty()) {
                return -ENOTTY;
            }
            const auto kind = telvoran::sim::kindOfReportId(card->layout(), argument[0]);
            const int received = kind ? card->layout().shape(*kind).inputLength : 0;
            return kernelResult(card->giveInputReport(argument, static_cast<uint32_t>(argument.size())), received);
        };
    }

    std::shared_ptr<SimCard> card = std::make_shared<SimCard>(tarnWithMediaKeys());
    FakeSysfs tree;
    FakeDeviceIo io;
    telvoran::platform::linux_os::ScopedLinuxDevices devices{tree.roots(), io};
    telvoran::platform::VirtualClock clock;
    telvoran::platform::ScopedClock useClock{clock};
};

Machine& machine() {
    static Machine* const instance = [] {
        auto* made = new Machine;
        // Only its folder goes at exit; the fake kernel stays for the
        // library's last close.
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(machine().tree.sys().parent_path(), ignored);
        });
        return made;
    }();
    return *instance;
}

// The program's folder with its settings and the TARN image.
fs::path programFolder(Machine& pc) {
    const fs::path folder = pc.tree.sys().parent_path() / "program";
    if (!fs::exists(folder / kTarnImage)) {
        fs::create_directories(folder);
        std::ofstream(folder / "setting.cfg") << "DevIDNum=2\nDevDrvID0=VID_ABCD&PID_2700\n"
                                                 "DevDrvID1=VID_ABCD&PID_2701\nFW_Overwrite=2\nEnableLocalLogging=0\n";
        fs::copy_file(fs::path(TELVORAN_SHIPPED_DIR) / kTarnImage, folder / kTarnImage);
    }
    return folder;
}

// Waits for the update thread to end; false when it did not.
bool updateEnded() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (KOVRSDK_Check_IsFirmwareUpdating() != 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (KOVRSDK_Check_IsFirmwareUpdating() != 0) {
        return false;
    }
    if (VideoConsoleCore::g_VideoConsoleCore.m_hUpdateThread.joinable()) {
        VideoConsoleCore::g_VideoConsoleCore.m_hUpdateThread.join();
    }
    VideoConsoleCore::g_VideoConsoleCore.stopResultLightsThread();
    return true;
}

TEST(UpdateThroughHidraw, InitScanSelectUsbTypeAndAWholeUpdate) {
    ASSERT_EQ(std::getenv("TELVORAN_SIMULATED_CARDS"), nullptr) << "the simulated bus would be chosen";
    Machine& pc = machine();
    const fs::path folder = programFolder(pc);

    ASSERT_TRUE(KOVRSDK_Init(wide(folder / "setting.cfg").c_str()));
    DeviceListEntry* list = nullptr;
    uint16_t count = 0;
    ASSERT_TRUE(KOVRSDK_Scan_DeviceList(&list, &count));
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(list[0].serialNumber, "TARN00001");
    EXPECT_STREQ(list[0].deviceName, "Simulated HDMI capture card");
    ASSERT_TRUE(KOVRSDK_Select_Device(&list[0]));
    EXPECT_EQ(KOVRSDK_Get_Device_USBType(), 3);

    char* before = KOVRSDK_Get_MCU_FW_Ver();
    EXPECT_STREQ(before, "0e.06.80.0202ff");
    KOVRSDK_Free_PeCHAR(&before);

    ASSERT_TRUE(KOVRSDK_Set_MCU_BinFile(wide(folder / kTarnImage).c_str()));
    ASSERT_TRUE(KOVRSDK_Start_MCU_FwUpdate());
    ASSERT_TRUE(updateEnded()) << "the update did not end";

    // The image is in the microcontroller's flash, block-padded.
    std::ifstream in(folder / kTarnImage, std::ios::binary);
    std::vector<uint8_t> image{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    image.resize((image.size() + 127) / 128 * 128, 0xFF);
    EXPECT_EQ(pc.card->microcontroller()->bootLoader().flash(0x1000, static_cast<uint32_t>(image.size())), image);

    // Every exchange went over the card's node: writes for the output
    // reports and HIDIOCGINPUT for the input reports. The keyboard's node
    // was never opened.
    EXPECT_THAT(pc.io.openPaths(), ::testing::Each((pc.tree.dev() / "hidraw3").string()));
    EXPECT_GT(pc.io.writes().size(), image.size() / 128);
    for (const auto& call : pc.io.ioctls()) {
        EXPECT_EQ(_IOC_NR(call.request), _IOC_NR(HIDIOCGINPUT(0)));
        EXPECT_EQ(_IOC_DIR(call.request), _IOC_READ | _IOC_WRITE);
    }
    KOVRSDK_Free_DeviceList(&list, &count);
}

// The last status an update reported.
std::mutex g_statusMutex;
std::string g_lastStatus;
bool recordStatus(DevFwUpdateStateInfo* record) {
    std::lock_guard lock(g_statusMutex);
    g_lastStatus = record->status != nullptr ? record->status : "";
    return true;
}

// One answer of the card cut short by the kernel, in the middle of
// programming: the update fails instead of reading the bytes the exchange
// before left in the buffer.
TEST(UpdateThroughHidraw, OneShortAnswerFailsTheUpdate) {
    Machine& pc = machine();
    const fs::path folder = programFolder(pc);
    // Initialised once per process: run alone, this test initialises.
    KOVRSDK_Init(wide(folder / "setting.cfg").c_str());
    DeviceListEntry* list = nullptr;
    uint16_t count = 0;
    ASSERT_TRUE(KOVRSDK_Scan_DeviceList(&list, &count));
    ASSERT_EQ(count, 1);
    ASSERT_TRUE(KOVRSDK_Select_Device(&list[0]));
    ASSERT_TRUE(KOVRSDK_Open_CB_DevFwUpdate_StateInfo(recordStatus));
    ASSERT_TRUE(KOVRSDK_Set_MCU_BinFile(wide(folder / kTarnImage).c_str()));

    // The card answers on; the kernel passes on two bytes of one answer.
    std::atomic<int> inputs{0};
    auto answer = pc.answerInputReport();
    pc.io.onIoctl([&](unsigned long request, std::span<uint8_t> argument) {
        const int received = answer(request, argument);
        return ++inputs == 60 && received > 2 ? 2 : received;
    });
    telvoran::testing::DebugCapture debug;
    ASSERT_TRUE(KOVRSDK_Start_MCU_FwUpdate());
    ASSERT_TRUE(updateEnded()) << "the update did not end";
    pc.io.onIoctl(answer);
    EXPECT_GE(inputs.load(), 60) << "the short answer came";
    {
        std::lock_guard lock(g_statusMutex);
        EXPECT_EQ(g_lastStatus, "UpdateFailed");
    }
    EXPECT_THAT(debug.text(), ::testing::HasSubstr((pc.tree.dev() / "hidraw3").string() + " answered input report"));
    KOVRSDK_Close_CB_DevFwUpdate_StateInfo();
    KOVRSDK_Free_DeviceList(&list, &count);
}

} // namespace
