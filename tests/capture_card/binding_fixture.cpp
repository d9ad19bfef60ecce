#include "binding_fixture.h"

#include <algorithm>
#include <fstream>

#include <unistd.h>

#include "lib/process_state.h"
#include "shipped_images_record.h"

namespace capture_card::testing {

void BindingTest::SetUp() {
    fake_sdk().reset();
    INITIALIZED = false;
    FIRMWARE_UPDATE_FAILED = false;
    HDMI_INFO.clear();
    take_progress();

    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    auto folder = std::string("capture_card_") + test->test_suite_name() + "_" + test->name() + "_" +
                  std::to_string(getpid());
    std::replace(folder.begin(), folder.end(), '/', '_');
    dir_ = std::filesystem::temp_directory_path() / folder;
    std::filesystem::create_directories(dir_);
    for (const auto* name : {"setting.cfg", "QuenmarTARN_MM32_APP_v0E.07.80.0202_20220615.bin",
                             "QuenmarPELL_MM32_APP_v0D.04.80.0002_20211110.bin"}) {
        std::ofstream(dir_ / name) << "image";
    }
    record_shipped_images(dir_, {image_name(CaptureCardModel::TARN), image_name(CaptureCardModel::PELL)});
}

void BindingTest::TearDown() {
    fake_sdk().reset();
    std::filesystem::remove_all(dir_);
}

CaptureCard BindingTest::start_binding() const { return CaptureCard::create(dir_, FakeSdk::table()).value(); }

FakeCard BindingTest::card_of_model(std::string product_id, std::string serial) {
    FakeCard card;
    card.product_id = std::move(product_id);
    card.serial = std::move(serial);
    return card;
}

std::vector<float> BindingTest::take_progress() {
    std::vector<float> values;
    while (auto value = progress_receiver().try_recv()) values.push_back(*value);
    return values;
}

std::string image_name(CaptureCardModel model) { return std::string(latest_firmware(model).firmware_file); }

}  // namespace capture_card::testing
