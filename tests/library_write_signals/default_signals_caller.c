/*
 * A caller of the plain functions that leaves every signal at its default
 * and writes nothing of its own: whatever ends it, a write of the library's
 * did.
 *
 *     default_signals_caller <settings file> <firmware image>
 *
 * Updates the first card found with the image (a ".hex" one is a USB bridge
 * image). Exits 0 when the update's last record said "UpdateCompleted".
 */
#include <stdbool.h>
#include <string.h>
#include <time.h>

#include <telvoran/telvoran.h>

enum { kCompleted = 0, kUsage = 2, kNoCard = 3, kRefused = 4, kNotCompleted = 5 };

/* Set on the library's update thread; read once
 * KOVRSDK_Check_IsFirmwareUpdating has said that every record was delivered. */
static char outcome[32];

static bool onUpdateState(DevFwUpdateStateInfo* record) {
    if (record->status != NULL && strcmp(record->status, "Updating") != 0) {
        strncpy(outcome, record->status, sizeof outcome - 1);
    }
    return true;
}

/* The test's paths are ASCII. */
static bool toUtf16(const char* text, KOVRSDK_WCHAR* out, size_t units) {
    size_t length = strlen(text);
    if (length >= units) return false;
    for (size_t i = 0; i <= length; ++i) {
        if ((unsigned char)text[i] > 0x7F) return false;
        out[i] = (KOVRSDK_WCHAR)text[i];
    }
    return true;
}

static bool isBridgeImage(const char* path) {
    size_t length = strlen(path);
    return length >= 4 && strcmp(path + length - 4, ".hex") == 0;
}

int main(int argc, char** argv) {
    KOVRSDK_WCHAR settings[4096], image[4096];
    if (argc != 3 || !toUtf16(argv[1], settings, 4096) || !toUtf16(argv[2], image, 4096)) return kUsage;
    KOVRSDK_Open_CB_DevFwUpdate_StateInfo(onUpdateState);
    if (!KOVRSDK_Init(settings)) return kNoCard;
    DeviceListEntry* cards = NULL;
    uint16_t count = 0;
    if (!KOVRSDK_Scan_DeviceList(&cards, &count) || count == 0) return kNoCard;
    bool selected = KOVRSDK_Select_Device(&cards[0]);
    KOVRSDK_Free_DeviceList(&cards, &count);
    if (!selected) return kNoCard;
    bool started = isBridgeImage(argv[2]) ? KOVRSDK_Set_USB_HexFile(image) && KOVRSDK_Start_USB_FwUpdate()
                                          : KOVRSDK_Set_MCU_BinFile(image) && KOVRSDK_Start_MCU_FwUpdate();
    if (!started) return kRefused;
    const struct timespec pause = {0, 50 * 1000 * 1000};
    while (KOVRSDK_Check_IsFirmwareUpdating()) nanosleep(&pause, NULL);
    return strcmp(outcome, "UpdateCompleted") == 0 ? kCompleted : kNotCompleted;
}
