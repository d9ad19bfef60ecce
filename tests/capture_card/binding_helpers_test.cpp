#include <ostream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "lib/capture_card.h"
#include "lib/device_list.h"
#include "lib/sdk_functions.h"
#include "lib/sdk_string.h"
#include "lib/versions.h"
#include "lib/wide_path.h"
#include "log/record_capture.h"
#include "printers.h"

namespace capture_card {
namespace {

using ::testing::ElementsAre;
using Kind = CaptureCardSdkError::Kind;

struct VersionCase {
    const char* updater;
    const char* current;
    VersionOrder order;
    friend void PrintTo(const VersionCase& c, std::ostream* out) { *out << c.updater << " against " << c.current; }
};

class CompareVersions : public ::testing::TestWithParam<VersionCase> {};

TEST_P(CompareVersions, KeepsTheUpdatersRule) {
    EXPECT_EQ(compare_versions(GetParam().updater, GetParam().current), GetParam().order);
}

INSTANTIATE_TEST_SUITE_P(
    Versions, CompareVersions,
    ::testing::Values(VersionCase{"0e.07.80.0202ff", "0e.07.80.0202ff", VersionOrder::Equal},
                      // A higher first part does not end the comparison: the second decides.
                      VersionCase{"0e.07.80.0202ff", "0f.00.80.0202ff", VersionOrder::Newer},
                      // The last part never fits one byte, so it takes no part.
                      VersionCase{"0e.07.80.0202ff", "0e.07.80.0201ff", VersionOrder::Older},
                      VersionCase{"0e.07.80.0202ff", "0e.07.7f.0202ff", VersionOrder::Newer},
                      VersionCase{"0e.07.80.0202ff", "0e.08.80.0202ff", VersionOrder::Older},
                      VersionCase{"0e.07.80.0202ff", "", VersionOrder::Newer},
                      VersionCase{"0e.07.80.0202ff", "zz.07", VersionOrder::Newer},
                      VersionCase{"0E.07", "0e.07", VersionOrder::Older},
                      VersionCase{"0d.04.80.0002ff", "ff.ff.ff.ffffff", VersionOrder::Older}));

TEST(VersionsEqual, ComparesTheTextsExactly) {
    EXPECT_TRUE(versions_equal("0e.07.80.0202ff", "0e.07.80.0202ff"));
    EXPECT_FALSE(versions_equal("0e.07.80.0202ff", "0E.07.80.0202ff"));
    EXPECT_FALSE(versions_equal("0e.07", "0e.07."));
}

struct WideCase {
    const char* name;
    std::string path;
    std::optional<std::u16string> wide;
    friend void PrintTo(const WideCase& c, std::ostream* out) { *out << c.name; }
};

class ToWideNul : public ::testing::TestWithParam<WideCase> {};

TEST_P(ToWideNul, EndsInExactlyOneNul) { EXPECT_EQ(to_wide_nul(GetParam().path), GetParam().wide); }

INSTANTIATE_TEST_SUITE_P(
    Paths, ToWideNul,
    ::testing::Values(WideCase{"Ascii", "/opt/card/setting.cfg", std::u16string(u"/opt/card/setting.cfg\0", 22)},
                      WideCase{"Empty", "", std::u16string(1, u'\0')},
                      WideCase{"TwoByteCharacter", "/caf\xC3\xA9", std::u16string(u"/caf\u00E9\0", 6)},
                      WideCase{"OutsideTheBasicPlane", "/\xF0\x9F\x93\x81", std::u16string(u"/\xD83D\xDCC1\0", 4)},
                      WideCase{"TrailingNulIsTheTerminator", std::string("/a\0", 3), std::u16string(u"/a\0", 3)},
                      WideCase{"InnerNul", std::string("/a\0b", 4), std::nullopt},
                      WideCase{"NotUtf8", "/a\xFF", std::nullopt}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(SdkString, CopiesTheBytesOrReportsNull) {
    EXPECT_EQ(sdk_string(nullptr).error(), Kind::SdkStringIsNull);
    EXPECT_EQ(sdk_string("Orvalt \xE9").value(), "Orvalt \xE9");
}

TEST(LatestFirmware, ShipsOneImagePerModel) {
    EXPECT_EQ(latest_firmware(CaptureCardModel::TARN).version, "0e.07.80.0202ff");
    EXPECT_EQ(latest_firmware(CaptureCardModel::TARN).firmware_file,
              "QuenmarTARN_MM32_APP_v0E.07.80.0202_20220615.bin");
    EXPECT_EQ(latest_firmware(CaptureCardModel::PELL).version, "0d.04.80.0002ff");
    EXPECT_EQ(latest_firmware(CaptureCardModel::PELL).firmware_file,
              "QuenmarPELL_MM32_APP_v0D.04.80.0002_20211110.bin");
}

TEST(CaptureCardSdkErrorDebugText, NamesEveryVariant) {
    const std::vector<std::string> names = {
        "EncodeModulePath", "Initialize",      "ScanDeviceList",           "SelectDevice",
        "GetHdmiInfo",      "ParseHdmiInfo(InvalidString)", "SdkStringIsNull", "LockSelectingDevice",
        "UpdateFirmware",   "JoinFirmwareUpdateThread",     "SetFirmwarePath", "WrongUsbType",
        "ConfigFileIsMissing"};
    for (std::size_t index = 0; index < names.size(); ++index) {
        EXPECT_EQ(debug_text(CaptureCardSdkError(static_cast<Kind>(index))), names[index]);
    }
    EXPECT_EQ(fmt::format("{}", CaptureCardSdkError(HdmiInfoError::utf8(1, std::nullopt))),
              "ParseHdmiInfo(Utf8(valid_up_to: 1, error_len: none))");
}

// An SDK table with only the release of device lists, counting its calls.
int g_list_releases = 0;
bool g_release_result = true;

SdkFunctions releasing_sdk() {
    SdkFunctions sdk{};
    sdk.free_device_list = [](DeviceListEntry** list, uint16_t* count) {
        ++g_list_releases;
        *list = nullptr;
        *count = 0;
        return g_release_result;
    };
    return sdk;
}

TEST(DeviceList, ReleasesOnceAndLogsARefusal) {
    const auto sdk = releasing_sdk();
    DeviceListEntry entry{};
    logging::RecordCapture log;
    g_list_releases = 0;

    { DeviceList empty(sdk, nullptr, 0); }
    EXPECT_EQ(g_list_releases, 0);

    g_release_result = false;
    { DeviceList list(sdk, &entry, 1); }
    g_release_result = true;

    EXPECT_EQ(g_list_releases, 1);
    EXPECT_THAT(log.records_for("capture_card"),
                ElementsAre(logging::Record{"capture_card", logging::Level::Error, "KOVRSDK_Free_DeviceList failed"}));
}

}  // namespace
}  // namespace capture_card
