// The information classes of the class interface: each getter returns its
// field, each setter stores a copy of its argument.
#include "telvoran/tool_core.h"

namespace VideoConsoleCore {

namespace {
// A null text is stored as an empty one.
void storeText(std::string& field, const char* text) { field = text != nullptr ? text : ""; }
} // namespace

DeviceInfo_export::DeviceInfo_export() = default;
DeviceInfo_export::DeviceInfo_export(const DeviceInfo_export&) = default;
DeviceInfo_export::DeviceInfo_export(DeviceInfo_export&&) = default;
DeviceInfo_export& DeviceInfo_export::operator=(const DeviceInfo_export&) { return *this; }
DeviceInfo_export& DeviceInfo_export::operator=(DeviceInfo_export&&) { return *this; }
DeviceInfo_export::~DeviceInfo_export() = default;

DeviceInfo::DeviceInfo() = default;
DeviceInfo::DeviceInfo(const DeviceInfo&) = default;
DeviceInfo& DeviceInfo::operator=(const DeviceInfo&) = default;
DeviceInfo::~DeviceInfo() = default;

std::uint8_t DeviceInfo::getThirdFlag() { return thirdFlag; }
std::uint8_t DeviceInfo::getSecondFlag() { return secondFlag; }
void DeviceInfo::setThirdFlag(std::uint8_t value) { thirdFlag = value; }
std::uint8_t DeviceInfo::getFourthFlag() { return fourthFlag; }
void DeviceInfo::setFourthFlag(std::uint8_t value) { fourthFlag = value; }
const char* DeviceInfo::getFirstText() { return firstText.c_str(); }
void DeviceInfo::setFirstText(const char* text) { storeText(firstText, text); }
const char* DeviceInfo::getSecondText() { return secondText.c_str(); }
void DeviceInfo::setSecondText(const char* text) { storeText(secondText, text); }
const char* DeviceInfo::getSerialText() { return serialText.c_str(); }
void DeviceInfo::setSerialText(const char* text) { storeText(serialText, text); }
const char* DeviceInfo::getProductIdText() { return productIdText.c_str(); }
void DeviceInfo::setProductIdText(const char* text) { storeText(productIdText, text); }
const char* DeviceInfo::getVendorIdText() { return vendorIdText.c_str(); }
void DeviceInfo::setVendorIdText(const char* text) { storeText(vendorIdText, text); }
const char* DeviceInfo::getSixthText() { return sixthText.c_str(); }
void DeviceInfo::setSixthText(const char* text) { storeText(sixthText, text); }
const char* DeviceInfo::getSeventhText() { return seventhText.c_str(); }
void DeviceInfo::setSeventhText(const char* text) { storeText(seventhText, text); }
std::uint8_t DeviceInfo::getFirstFlag() { return firstFlag; }

DeviceFirmwareupdateInfo_export::DeviceFirmwareupdateInfo_export() = default;
DeviceFirmwareupdateInfo_export::DeviceFirmwareupdateInfo_export(const DeviceFirmwareupdateInfo_export&) = default;
DeviceFirmwareupdateInfo_export::DeviceFirmwareupdateInfo_export(DeviceFirmwareupdateInfo_export&&) = default;
DeviceFirmwareupdateInfo_export& DeviceFirmwareupdateInfo_export::operator=(const DeviceFirmwareupdateInfo_export&) {
    return *this;
}
DeviceFirmwareupdateInfo_export& DeviceFirmwareupdateInfo_export::operator=(DeviceFirmwareupdateInfo_export&&) {
    return *this;
}
DeviceFirmwareupdateInfo_export::~DeviceFirmwareupdateInfo_export() = default;

DeviceFirmwareupdateInfo::DeviceFirmwareupdateInfo() = default;
DeviceFirmwareupdateInfo::DeviceFirmwareupdateInfo(const DeviceFirmwareupdateInfo&) = default;
DeviceFirmwareupdateInfo& DeviceFirmwareupdateInfo::operator=(const DeviceFirmwareupdateInfo&) = default;
DeviceFirmwareupdateInfo::~DeviceFirmwareupdateInfo() = default;

const char* DeviceFirmwareupdateInfo::getFirstText() { return firstText.c_str(); }
const char* DeviceFirmwareupdateInfo::getSecondText() { return secondText.c_str(); }
const char* DeviceFirmwareupdateInfo::getThirdText() { return thirdText.c_str(); }
const char* DeviceFirmwareupdateInfo::getFourthText() { return fourthText.c_str(); }
const char* DeviceFirmwareupdateInfo::getFifthText() { return fifthText.c_str(); }
const char* DeviceFirmwareupdateInfo::getSixthText() { return sixthText.c_str(); }
const char* DeviceFirmwareupdateInfo::getUsbFwVersion() { return usbFwVersion.c_str(); }
const char* DeviceFirmwareupdateInfo::getMcuFwVersion() { return mcuFwVersion.c_str(); }
const char* DeviceFirmwareupdateInfo::getNinthText() { return ninthText.c_str(); }
float DeviceFirmwareupdateInfo::getProgressValue() { return progressValue; }
std::uint8_t DeviceFirmwareupdateInfo::getStateFlag() { return stateFlag; }
std::uint8_t DeviceFirmwareupdateInfo::getUsbType() { return usbType; }

} // namespace VideoConsoleCore
