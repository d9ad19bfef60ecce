/*
 * A small C program built against the installed library: it initialises
 * from the "setting.cfg" in its working folder, scans, selects the first
 * card and reads its USB type and microcontroller firmware version.
 * Exits 0 when every step worked and the card sits on a USB 3 port.
 */
#include <stdio.h>
#include <string.h>

#include <telvoran/telvoran.h>

int main(void) {
    static const KOVRSDK_WCHAR settings[] = {'s', 'e', 't', 't', 'i', 'n', 'g', '.', 'c', 'f', 'g', 0};
    DeviceListEntry* list = NULL;
    uint16_t count = 0;
    char* version = NULL;
    uint8_t usbType = 0;
    int ok = 0;

    if (!KOVRSDK_Init(settings)) {
        fprintf(stderr, "caller: init failed\n");
        return 1;
    }
    if (!KOVRSDK_Scan_DeviceList(&list, &count) || count == 0) {
        fprintf(stderr, "caller: no card found\n");
        return 1;
    }
    if (KOVRSDK_Select_Device(&list[0])) {
        usbType = KOVRSDK_Get_Device_USBType();
        version = KOVRSDK_Get_MCU_FW_Ver();
        ok = usbType == 3 && version != NULL && strlen(version) == 15;
        printf("caller: %s %s USB type %u, firmware %s\n", list[0].vendorIdText, list[0].productIdText,
               (unsigned)usbType, version != NULL ? version : "(none)");
        KOVRSDK_Free_PeCHAR(&version);
    }
    KOVRSDK_Free_DeviceList(&list, &count);
    return ok ? 0 : 1;
}
