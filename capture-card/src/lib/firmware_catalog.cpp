#include "lib/capture_card.h"

namespace capture_card {

std::string_view model_name(CaptureCardModel model) {
    return model == CaptureCardModel::TARN ? "TARN" : "PELL";
}

UpdaterFirmware latest_firmware(CaptureCardModel model) {
    switch (model) {
        case CaptureCardModel::TARN:
            return {"0e.07.80.0202ff", "QuenmarTARN_MM32_APP_v0E.07.80.0202_20220615.bin"};
        case CaptureCardModel::PELL:
            return {"0d.04.80.0002ff", "QuenmarPELL_MM32_APP_v0D.04.80.0002_20211110.bin"};
    }
    return {"", ""};
}

std::optional<CaptureCardModel> model_for_product_id(std::string_view product_id) {
    if (product_id == "2700") return CaptureCardModel::TARN;
    if (product_id == "2701") return CaptureCardModel::PELL;
    return std::nullopt;
}

}  // namespace capture_card
