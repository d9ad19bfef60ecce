#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake_sdk.h"
#include "lib/capture_card.h"

namespace capture_card::testing {

// Each test starts as a fresh process would: the SDK not yet started, no HDMI
// text on this thread, nothing waiting on the progress channel, and a folder
// holding "setting.cfg" and both firmware images.
class BindingTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    CaptureCard start_binding() const;
    void add_card(FakeCard card) const { fake_sdk().cards.push_back(std::move(card)); }
    static FakeCard card_of_model(std::string product_id, std::string serial);
    // Everything sent on the progress channel so far.
    static std::vector<float> take_progress();

    std::filesystem::path dir_;
};

std::string image_name(CaptureCardModel model);

}  // namespace capture_card::testing
