#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "binding_fixture.h"
#include "common/sha256.h"
#include "lib/shipped_images.h"
#include "shipped_images_record.h"

namespace capture_card::testing {
namespace {

std::optional<std::string> sha256_of(const std::string& text, std::size_t piece) {
    Sha256 digest;
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        digest.update(bytes.subspan(at, std::min(piece, bytes.size() - at)));
    }
    return digest.hex_digest();
}

// 1 MiB of i % 251: a period that never lines up with the 64-byte blocks.
std::string mebibyte_pattern() {
    std::string bytes(std::size_t{1} << 20, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 251);
    return bytes;
}

TEST(Sha256, KnownDigestsWhateverThePiecesItIsFedIn) {
    struct Case {
        std::string text;
        const char* digest;
    };
    const std::vector<Case> cases = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        {mebibyte_pattern(), "631b84027d6b9e52b539c4e8373622d23032dfadc64d60af87339c9037e4f769"},
    };
    for (const auto& row : cases) {
        for (const std::size_t piece : {std::size_t{1}, std::size_t{63}, std::size_t{64}, std::size_t{4096}}) {
            SCOPED_TRACE(::testing::Message() << row.text.size() << " bytes in pieces of " << piece);
            EXPECT_EQ(sha256_of(row.text, piece), row.digest);
        }
    }
}

class ShippedImageCheck : public BindingTest {
protected:
    std::optional<std::string> check() const { return check_shipped_image(dir_, image_name(CaptureCardModel::TARN)); }
    std::filesystem::path tarn_image() const { return dir_ / image_name(CaptureCardModel::TARN); }
};

TEST_F(ShippedImageCheck, RefusesWhatWasNotShippedAndNamesWhy) {
    const std::string tarn = "\"" + image_name(CaptureCardModel::TARN) + "\"";
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path& folder, const std::filesystem::path& image)> change;
        std::optional<std::string> reason;
    };
    const std::vector<Case> cases = {
        {"as shipped", [](const auto&, const auto&) {}, std::nullopt},
        {"no record", []([[maybe_unused]] const auto& folder, [[maybe_unused]] const auto& image) { std::filesystem::remove(folder / shipped_images_record_name); },
         "firmware_images.txt is missing or unreadable"},
        {"not listed",
         []([[maybe_unused]] const auto& folder, [[maybe_unused]] const auto& image) { record_shipped_images(folder, {image_name(CaptureCardModel::PELL)}); },
         tarn + " is not listed in firmware_images.txt"},
        {"cut short", []([[maybe_unused]] const auto& folder, [[maybe_unused]] const auto& image) { std::filesystem::resize_file(image, 3); },
         tarn + " has 3 bytes where 5 were shipped"},
        {"changed", []([[maybe_unused]] const auto& folder, [[maybe_unused]] const auto& image) { std::ofstream(image) << "imagf"; },
         tarn + " differs from the image that was shipped"},
        {"a folder", []([[maybe_unused]] const auto& folder, [[maybe_unused]] const auto& image) {
             std::filesystem::remove(image);
             std::filesystem::create_directory(image);
         },
         tarn + " is missing, too large or not a regular file"},
        {"record is a folder", []([[maybe_unused]] const auto& folder, [[maybe_unused]] const auto& image) {
             std::filesystem::remove(folder / shipped_images_record_name);
             std::filesystem::create_directory(folder / shipped_images_record_name);
         },
         "firmware_images.txt is missing or unreadable"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        std::filesystem::remove_all(tarn_image());
        std::ofstream(tarn_image()) << "image";
        record_shipped_images(dir_, {image_name(CaptureCardModel::TARN)});
        row.change(dir_, tarn_image());
        EXPECT_EQ(check(), row.reason);
    }
}

}  // namespace
}  // namespace capture_card::testing
