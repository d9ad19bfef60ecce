/*
 * Exercises the controller's two firmware-version reads, getMcuFwVersion and getUsbFwVersion,
 * against a simulated card through the CardTest fixture. Most tests are tables: each row calls
 * freshCard() to reset the card, arranges the simulated microcontroller, flash or exchanges, calls
 * a read, and then checks the returned text, the stored member, the register trace, the file-log
 * and debug lines and the records passed to the report callback. Failures are made by NAKing a
 * register, failing the nth exchange or failing a command code. In every failing case the read
 * returns an empty string and reports nothing. The closing tests cover the shared guards, quiet
 * mode, the narrowing helper and the exported C functions.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "card/card_fixture.h"

namespace {

using telvoran::sim::McuFirmwareVersion;
using telvoran::sim::SimCard;
using telvoran::sim::SimMicrocontroller;
namespace bridge = telvoran::sim::bridge;
using VideoConsoleCore::VideoConsoleCoreImp;

using Lines = std::vector<std::string>;

class FirmwareVersions : public telvoran::testing::CardTest {
protected:
    // True when the register trace holds 0xFD, the register read after the three version
    // registers. Tests use it to tell whether the boot-loader version was fetched.
    bool bootCodeRead() const {
        const auto reads = registersRead();
        return std::find(reads.begin(), reads.end(), 0xFD) != reads.end();
    }

    // Exchange number `n` from now on fails.
    void failExchangeFromNow(uint64_t n) { card->failExchange(card->exchangeCount() + n); }

    // File-log lines apart from the transfer's own failure lines.
    Lines versionLogLines() const {
        // std::erase drops every copy of the transfer's failure line, however many times it was
        // written. What remains are the lines the version read itself logs.
        Lines lines = fileLogLines();
        std::erase(lines, "AccessIicData write IsHidError");
        return lines;
    }
};

// --- the microcontroller's version ---

TEST_F(FirmwareVersions, McuVersionTextIsTheRegistersInLowerCaseHex) {
    struct Row {
        McuFirmwareVersion registers;
        std::string text;
    };
    // Worked example: {0x0E, 0x07, {0x80, 0x02, 0x02, 0xFF}} gives "0e.07.80.0202ff". The first
    // two registers and the first codecAndBuild byte are dotted pairs of lower-case hex digits,
    // and the last three bytes run together. Zero-padding keeps 0x0A as "0a".
    const std::vector<Row> rows = {
        {{0x0E, 0x07, {0x80, 0x02, 0x02, 0xFF}}, "0e.07.80.0202ff"},
        {{0xAB, 0xCD, {0xEF, 0x0A, 0xB0, 0x01}}, "ab.cd.ef.0ab001"},
        {{0x00, 0x00, {0x00, 0x00, 0x00, 0x00}}, "00.00.00.000000"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        // A fresh card per row means the trace, logs and reports hold only this row's read.
        freshCard();
        mcu->setFirmwareVersion(row.registers);
        // 0x0B comes back as "0b" in the second file-log line, so the boot-loader version uses the
        // same two-digit lower-case form.
        mcu->setBootLoaderVersion(0x0B);

        EXPECT_EQ(core.getMcuFwVersion(), row.text);
        EXPECT_EQ(core.m_mcuFwVersion, row.text);
        // The first codecAndBuild byte is also kept as the audio codec id, for example 0x80 in the
        // first row.
        EXPECT_EQ(core.m_audioCodecId, row.registers.codecAndBuild[0]);
        // Fixed read order: the three version registers, then the boot-loader register 0xFD.
        EXPECT_EQ(registersRead(), (std::vector<uint8_t>{0xA0, 0xA1, 0xA2, 0xFD}));
        EXPECT_EQ(fileLogLines(), (Lines{"MCU FW current version: " + row.text, "MCU Boot code  version: 0b"}));
        // Only the firmware line reaches the debug output; the boot-code line goes to the file log
        // alone.
        EXPECT_EQ(debug.text(), "MCU FW current version: " + row.text + "\n");
        ASSERT_EQ(reported().size(), 1u);
        EXPECT_EQ(reported()[0].mcuFwText, row.text);
        // The report carries only the MCU text; the USB text and info fields stay unset.
        EXPECT_FALSE(reported()[0].usbFwText || reported()[0].info);
    }
}

TEST_F(FirmwareVersions, BootCodeSettingTurnsTheBootCodeReadOffOnlyWhenItIsZero) {
    struct Row {
        const char* name;
        std::optional<std::string> value;
        bool read;
    };
    // The read is skipped only for "0" and "0x". An absent, empty, non-zero or non-numeric value
    // leaves it on.
    const std::vector<Row> rows = {
        {"absent", std::nullopt, true},   {"empty", "", true},     {"five", "5", true},
        {"zero", "0", false},             {"zero with text", "0x", false},
        {"not a number", "abc", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        freshCard();
        // Erasing first means the "absent" row really has no key, whatever freshCard left in the
        // settings.
        core.m_settings.erase("Boot_code_ver");
        if (row.value) {
            core.m_settings["Boot_code_ver"] = *row.value;
        }
        EXPECT_EQ(core.getMcuFwVersion(), "0e.07.80.0202ff");
        EXPECT_EQ(bootCodeRead(), row.read);
        // Without the boot-code read only the firmware line is logged: one line instead of two.
        EXPECT_EQ(fileLogLines().size(), row.read ? 2u : 1u);
        EXPECT_EQ(reported().size(), 1u);
    }
}

TEST_F(FirmwareVersions, UnreadableMcuRegisterEndsTheReadEmpty) {
    struct Row {
        uint8_t reg;
        std::string storedAfter;
        uint8_t codecAfter;
        Lines logAfter;
    };
    const std::string fresh = "0e.07.80.0202ff";
    // A NAK on any version register stops the read before anything is stored, so "old" and 0x42
    // survive and nothing is logged. A NAK on 0xFD comes after the text was formed, so the member,
    // the codec id (0x80) and the version line are updated even though the call returns "".
    const std::vector<Row> rows = {
        {0xA0, "old", 0x42, {}},
        {0xA1, "old", 0x42, {}},
        {0xA2, "old", 0x42, {}},
        // The version itself was read: it stays, though the call fails.
        {0xFD, fresh, 0x80, {"MCU FW current version: " + fresh}},
    };
    for (const Row& row : rows) {
        // The register is printed in hex so a failing row shows, for example, "register a1".
        SCOPED_TRACE(::testing::Message() << "register " << std::hex << int(row.reg));
        freshCard();
        // Seeded values let each row tell whether the failed read overwrote the stored state.
        core.m_mcuFwVersion = "old";
        core.m_audioCodecId = 0x42;
        mcu->nakRegister(row.reg);

        EXPECT_EQ(core.getMcuFwVersion(), "");
        EXPECT_EQ(core.m_mcuFwVersion, row.storedAfter);
        EXPECT_EQ(core.m_audioCodecId, row.codecAfter);
        // Every failing register produces the same single debug line.
        EXPECT_EQ(debug.text(), "ReadEx ERROR\n");
        EXPECT_EQ(versionLogLines(), row.logAfter);
        EXPECT_TRUE(reported().empty());
    }
}

// --- the USB bridge firmware's version ---

std::vector<uint8_t> flashText(std::string_view text, size_t length, uint8_t fill) {
    std::vector<uint8_t> bytes(text.begin(), text.end());
    bytes.resize(length, fill);
    return bytes;
}

TEST_F(FirmwareVersions, UsbVersionIsTheFlashTextUpToItsFirstZeroAndAtMostSixteenBytes) {
    struct Row {
        const char* name;
        std::vector<uint8_t> flash;
        std::string text;
    };
    // The third row has 20 characters and 0x41 fill, so there is no zero byte in the first sixteen
    // and the text is cut to "0123456789ABCDEF". A zero first byte yields an empty text that is
    // still logged and reported.
    const std::vector<Row> rows = {
        {"eight characters", flashText("1.2.3.45", 32, 0x00), "1.2.3.45"},
        {"sixteen characters", flashText("0123456789abcdef", 16, 0x00), "0123456789abcdef"},
        {"no zero in the window start", flashText("0123456789ABCDEFGHIJ", 64, 0x41), "0123456789ABCDEF"},
        {"zero first", flashText("", 16, 0x00), ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        freshCard();
        // In this test the version text is read from flash at 0x4F0000.
        ASSERT_TRUE(card->loadFlash(0x4F0000, row.flash));
        const uint32_t words[] = {0xFFFFFF01, 0x00000102, 0x12345603, 0x00000004};
        for (uint32_t i = 0; i < 4; ++i) {
            card->setMemoryWord(84 + 4 * i, words[i]);
        }

        EXPECT_EQ(core.getUsbFwVersion(), row.text);
        EXPECT_EQ(core.m_usbFwVersion, row.text);
        // The configuration byte 0x01 comes from the fresh card's default flash, which names "Load
        // Latest Firmware".
        EXPECT_EQ(fileLogLines(), (Lines{"USB FW current version: " + row.text, "FW version from memory: 01.02.03.04",
                                         "USB Boot loader config: 0x01 (Load Latest Firmware)"}));
        // The debug wording of the configuration line ("Bootloader config Byte[0]") differs from
        // the file-log wording.
        EXPECT_EQ(debug.text(), "USB FW current version: " + row.text +
                                    "\nFW version from memory: 01.02.03.04\n"
                                    "Bootloader config Byte[0]: 0x01 (Load Latest Firmware)\n");
        ASSERT_EQ(reported().size(), 1u);
        EXPECT_EQ(reported()[0].usbFwText, row.text);
        EXPECT_FALSE(reported()[0].mcuFwText || reported()[0].info);
    }
}

TEST_F(FirmwareVersions, ConfigurationByteNamesTheFirmwareTheBootLoaderLoads) {
    struct Row {
        const char* name;
        std::function<void(SimCard&)> arrange;
        std::string fileLine;
        std::string debugLine;  // after the two version lines
    };
    const std::string base = "USB Boot loader config: ";
    // The byte at flash 0x70000 picks the text: 0x00 gives original, 0x01 latest, 0xFF "Read
    // failed". For 0x02 the file log gets only the bare prefix and the debug output gets no line.
    // The returned version is the same in every row.
    const std::vector<Row> rows = {
        {"0x00", [](SimCard& c) { c.loadFlash(0x70000, std::vector<uint8_t>{0x00}); },
         base + "0x00 (Load Original Firmware)", "Bootloader config Byte[0]: 0x00 (Load Original Firmware)\n"},
        {"0x01", [](SimCard& c) { c.loadFlash(0x70000, std::vector<uint8_t>{0x01}); },
         base + "0x01 (Load Latest Firmware)", "Bootloader config Byte[0]: 0x01 (Load Latest Firmware)\n"},
        {"0x02", [](SimCard& c) { c.loadFlash(0x70000, std::vector<uint8_t>{0x02}); }, base, ""},
        {"erased", [](SimCard& c) { c.loadFlash(0x70000, std::vector<uint8_t>{0xFF}); },
         base + "Read failed. (Unknown error)", "Bootloader config Byte[0]: Read failed.\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        freshCard();
        row.arrange(*card);
        EXPECT_EQ(core.getUsbFwVersion(), "24.10.22.01");
        const Lines lines = fileLogLines();
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[2], row.fileLine);
        EXPECT_EQ(debug.text(),
                  "USB FW current version: 24.10.22.01\nFW version from memory: 24.10.22.01\n" + row.debugLine);
    }
}

TEST_F(FirmwareVersions, UnreadableConfigurationByteOnlyChangesTheLogLines) {
    // Memory words take 8 exchanges, the version window 18 (mode, length and
    // sixteen 4 KiB reports), then the configuration sector's mode, length
    // and data report.
    failExchangeFromNow(29);
    // The version text still comes back. The failure shows only as an extra first log line and
    // "Read failed" in both configuration lines.
    EXPECT_EQ(core.getUsbFwVersion(), "24.10.22.01");
    EXPECT_EQ(fileLogLines(), (Lines{"Unknown error: Couldn't execute AP_FLASH_READ--case ",
                                     "USB FW current version: 24.10.22.01", "FW version from memory: 24.10.22.01",
                                     "USB Boot loader config: Read failed. (Unknown error)"}));
    // The debug copy of the failure line ends in "case 2", while the file-log copy stops after
    // "case ".
    EXPECT_EQ(debug.text(), "Unknown error: Couldn't execute AP_FLASH_READ--case 2\n"
                            "USB FW current version: 24.10.22.01\nFW version from memory: 24.10.22.01\n"
                            "Bootloader config Byte[0]: Read failed.\n");
    // A failed configuration read does not stop the single report.
    EXPECT_EQ(reported().size(), 1u);
}

TEST_F(FirmwareVersions, FailedUsbVersionReadKeepsTheEarlierTextAndReportsNothing) {
    struct Row {
        const char* name;
        std::function<void(SimCard&)> arrange;
        std::string debugText;
    };
    // Failing the sixth exchange from now lands inside the memory-word reads. Failing the
    // flash-access-mode command prints a "case 3" error, while failing the flash-read command
    // prints nothing. In every row the stored text stays "old" and nothing is logged or reported.
    const std::vector<Row> rows = {
        {"third memory word", [](SimCard& c) { c.failExchange(c.exchangeCount() + 6); }, ""},
        {"version window", [](SimCard& c) { c.failCommandCode(bridge::kFlashAccessMode); },
         "Unknown error: Couldn't execute AP_FLASH_BURST_LATER--case 3\n"},
        {"version bytes", [](SimCard& c) { c.failCommandCode(bridge::kFlashRead); }, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        freshCard();
        core.m_usbFwVersion = "old";
        row.arrange(*card);

        EXPECT_EQ(core.getUsbFwVersion(), "");
        EXPECT_EQ(core.m_usbFwVersion, "old");
        EXPECT_EQ(debug.text(), row.debugText);
        EXPECT_TRUE(fileLogLines().empty());
        EXPECT_TRUE(reported().empty());
    }
}

// --- both ---

TEST_F(FirmwareVersions, QuietModeStoresTheTextsAndSaysNothing) {
    // With m_selecting set, both reads still return and store their texts and the codec id, but
    // the boot-code read, the report and every log line are skipped.
    core.m_selecting = 1;
    EXPECT_EQ(core.getUsbFwVersion(), "24.10.22.01");
    EXPECT_EQ(core.getMcuFwVersion(), "0e.07.80.0202ff");
    EXPECT_EQ(core.m_usbFwVersion, "24.10.22.01");
    EXPECT_EQ(core.m_mcuFwVersion, "0e.07.80.0202ff");
    EXPECT_EQ(core.m_audioCodecId, 0x80);
    EXPECT_FALSE(bootCodeRead());
    EXPECT_TRUE(reported().empty());
    EXPECT_TRUE(fileLogLines().empty());
    EXPECT_EQ(debug.text(), "");

    // Failure lines still appear.
    mcu->nakRegister(0xA1);
    EXPECT_EQ(core.getMcuFwVersion(), "");
    EXPECT_EQ(debug.text(), "ReadEx ERROR\n");
}

TEST_F(FirmwareVersions, ReadsRefuseBeforeInitBeforeSelectionAndDuringAnUpdate) {
    struct Guard {
        const char* name;
        uint8_t initialized, selected;
        uint32_t updateState;
        std::string usbText, mcuText;
    };
    // The first two guards print the same message for both reads; the update guard names the read
    // it refuses.
    const std::vector<Guard> guards = {
        {"not initialised", 0, 1, VideoConsoleCore::kIdle, "Please Initialization First!  ->  KOVRSDK_Init()\n",
         "Please Initialization First!  ->  KOVRSDK_Init()\n"},
        {"nothing selected", 1, 0, VideoConsoleCore::kIdle,
         "Please Select Device First!   ->  KOVRSDK_Select_Device()\n",
         "Please Select Device First!   ->  KOVRSDK_Select_Device()\n"},
        {"update running", 1, 1, VideoConsoleCore::kUpdating,
         "Cannot Get USB FW Version when you update the firmware!\n",
         "Cannot Get MCU FW Version when you update the firmware!\n"},
    };
    for (const Guard& guard : guards) {
        SCOPED_TRACE(guard.name);
        freshCard();
        core.m_initialized = guard.initialized;
        core.m_deviceSelected = guard.selected;
        core.m_updateState = guard.updateState;

        EXPECT_EQ(core.getUsbFwVersion(), "");
        EXPECT_EQ(debug.text(), guard.usbText);
        // Clearing between the two calls lets each guard message be checked on its own.
        debug.clear();
        EXPECT_EQ(core.getMcuFwVersion(), "");
        EXPECT_EQ(debug.text(), guard.mcuText);
        // An empty trace shows each guard refuses before any card traffic.
        EXPECT_TRUE(card->trace().empty());
        EXPECT_TRUE(reported().empty());
    }
}

// Each UTF-16 unit keeps its low byte: U+0141 becomes 0x41 ('A') and U+00E9 becomes 0xE9.
TEST(NarrowText, EachCodeUnitKeepsItsLowByte) {
    EXPECT_EQ(VideoConsoleCoreImp::toNarrowString(u"0e.07.80.0202ff"), "0e.07.80.0202ff");
    EXPECT_EQ(VideoConsoleCoreImp::toNarrowString(u"\u0141\u00e9"), "A\xe9");
    EXPECT_EQ(VideoConsoleCoreImp::toNarrowString(u""), "");
}

// Called with no fixture and no init, the exports still return a non-null empty text.
// KOVRSDK_Free_PeCHAR releases it and sets the caller's pointer to null, and the presence check
// returns false.
TEST(CardExports, TextsAreNeverNullAndTheCheckRefusesBeforeInit) {
    for (char* (*get)() : {&KOVRSDK_Get_USB_FW_Ver, &KOVRSDK_Get_MCU_FW_Ver}) {
        char* text = get();
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, "");
        EXPECT_TRUE(KOVRSDK_Free_PeCHAR(&text));
        EXPECT_EQ(text, nullptr);
    }
    EXPECT_FALSE(KOVRSDK_Check_Is_MCU_OnBoard());
}

} // namespace
