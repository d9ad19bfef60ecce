/*
 * Checks the library's information and command classes at compile time and at run time. The export
 * interfaces cannot be destroyed through, DeviceInfo starts zeroed and stores copies of the
 * strings it is given, and DeviceFirmwareupdateInfo's getters return its public fields. The
 * command records keep fixed field offsets and zero defaults.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <type_traits>

#include "telvoran/tool_core.h"

using namespace VideoConsoleCore;

namespace {

// An interface never owns: it cannot be destroyed, so deleting through it
// does not compile.
static_assert(!std::is_destructible_v<DeviceInfo_export>);
static_assert(!std::is_destructible_v<DeviceFirmwareupdateInfo_export>);
static_assert(!std::is_destructible_v<ToolCoreInterface>);
// The concrete DeviceInfo stays destructible, so only the owner of the concrete type can delete
// it.
static_assert(std::is_destructible_v<DeviceInfo>);

TEST(DeviceInfo, StartsZeroedAndEmptyAndStoresCopies) {
    DeviceInfo info;
    DeviceInfo_export& through = info;
    EXPECT_EQ(through.getFirstFlag() | through.getSecondFlag() | through.getThirdFlag() | through.getFourthFlag(), 0);
    EXPECT_STREQ(through.getSerialText(), "");

    std::string serial = "SN-1";
    through.setSerialText(serial.c_str());
    // Changing the source string after the set shows the object kept its own copy.
    serial = "changed";
    through.setProductIdText("2700");
    through.setVendorIdText("ABCD");
    // A null text is stored as "", as the getter below shows.
    through.setFirstText(nullptr);
    through.setThirdFlag(3);
    through.setFourthFlag(4);
    EXPECT_STREQ(through.getSerialText(), "SN-1");
    EXPECT_STREQ(through.getProductIdText(), "2700");
    EXPECT_STREQ(through.getVendorIdText(), "ABCD");
    EXPECT_STREQ(through.getFirstText(), "");
    EXPECT_EQ(through.getThirdFlag(), 3);
    EXPECT_EQ(through.getFourthFlag(), 4);
}

TEST(DeviceInfo, FlagsAreZeroedOverMemoryThatWasNot) {
    alignas(DeviceInfo) unsigned char memory[sizeof(DeviceInfo)];
    // Filling the storage with 0xA5 before placement new shows the constructor zeroes the flags
    // itself rather than relying on zeroed memory. The destructor must then be called explicitly.
    std::memset(memory, 0xA5, sizeof memory);
    auto* info = new (memory) DeviceInfo;
    EXPECT_EQ(info->getFirstFlag(), 0);
    EXPECT_EQ(info->getSecondFlag(), 0);
    EXPECT_EQ(info->getThirdFlag(), 0);
    EXPECT_EQ(info->getFourthFlag(), 0);
    info->~DeviceInfo();
}

TEST(DeviceFirmwareupdateInfo, GettersReturnTheFields) {
    DeviceFirmwareupdateInfo info;
    info.usbFwVersion = "1.2";
    info.mcuFwVersion = "0e.07.80.0202ff";
    info.usbType = 3;
    info.progressValue = 50.0f;
    DeviceFirmwareupdateInfo_export& through = info;
    EXPECT_STREQ(through.getUsbFwVersion(), "1.2");
    EXPECT_STREQ(through.getMcuFwVersion(), "0e.07.80.0202ff");
    EXPECT_EQ(through.getUsbType(), 3);
    EXPECT_EQ(through.getProgressValue(), 50.0f);
    EXPECT_EQ(through.getStateFlag(), 0);
}

TEST(CommandRecords, LayoutsAndDefaults) {
    // The expected offsets fix the record layout, so any reordering or padding change fails here.
    EXPECT_EQ(offsetof(LightCommand, command), 4u);
    EXPECT_EQ(offsetof(LightCommand, slot), 8u);
    EXPECT_EQ(offsetof(LightCommand, mode), 12u);
    EXPECT_EQ(offsetof(LightCommand, extra), 16u);
    EXPECT_EQ(offsetof(LightCommand, colour), 20u);
    EXPECT_EQ(offsetof(AudioControl, micInVolume), 8u);
    const FwUpdateCommand command;
    EXPECT_EQ(command.startByCommand | command.skipStart | command.commandPath, 0);
    EXPECT_TRUE(command.firstText.empty());
    EXPECT_EQ(GetPropertyManagerWin_Export(), nullptr);
}

} // namespace
