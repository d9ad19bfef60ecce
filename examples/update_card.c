/*
 * Updates the firmware of the first card the library finds:
 *
 *     update_card <settings file> <firmware image>
 *
 * The settings file is the "setting.cfg" that lists the supported cards;
 * the image is a ".bin" microcontroller image or a ".hex" USB bridge image
 * for the card's model. Exits 0 once the update has completed.
 */
#include <iconv.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <telvoran/telvoran.h>

/* The library takes paths as UTF-16 in the machine's byte order. */
static int toUtf16(const char* text, KOVRSDK_WCHAR* out, size_t units) {
    iconv_t convert = iconv_open(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? "UTF-16LE" : "UTF-16BE", "UTF-8");
    char* in = (char*)text;
    char* to = (char*)out;
    size_t inLeft = strlen(text), outLeft = (units - 1) * sizeof *out;
    int ok = convert != (iconv_t)-1 && iconv(convert, &in, &inLeft, &to, &outLeft) != (size_t)-1 && inLeft == 0;
    if (convert != (iconv_t)-1) iconv_close(convert);
    out[ok ? (units - 1) - outLeft / sizeof *out : 0] = 0;
    return ok;
}

/* Set on the library's update thread; read once the update is over, when
 * KOVRSDK_Check_IsFirmwareUpdating has said that every record was delivered. */
static char outcome[32];

/* Each record lives only during the call: copy what is kept. */
static bool onUpdateState(DevFwUpdateStateInfo* record) {
    static int shownQuarter = -1;
    if (record->mcuFileText != NULL) printf("image: %s\n", record->mcuFileText);
    if (record->usbFileText != NULL) printf("image: %s\n", record->usbFileText);
    if (record->status == NULL) { /* a failed step: its message says which */
        if (record->message != NULL) printf("%s\n", record->message);
        return true;
    }
    if (strcmp(record->status, "Updating") != 0) {
        printf("%s%s%s\n", record->status, record->message ? ": " : "", record->message ? record->message : "");
        snprintf(outcome, sizeof outcome, "%s", record->status);
        return true;
    }
    /* The percent runs 0 to 100 while writing, then again while checking. */
    int quarter = (int)(record->percent / 25.0f);
    if (record->percent < 2.0f || quarter != shownQuarter) {
        printf("%s %3.0f%%\n", record->message, record->percent);
        shownQuarter = quarter;
    }
    return true;
}

/* A ".hex" file is a USB bridge image, anything else a microcontroller one. */
static int isBridgeImage(const char* path) {
    size_t length = strlen(path);
    return length >= 4 && strcmp(path + length - 4, ".hex") == 0;
}

static void printAndFree(const char* what, char* text) {
    printf("%s: %s\n", what, text[0] != '\0' ? text : "(not read)");
    KOVRSDK_Free_PeCHAR(&text);
}

int main(int argc, char** argv) {
    KOVRSDK_WCHAR settings[4096], image[4096];
    if (argc != 3 || !toUtf16(argv[1], settings, 4096) || !toUtf16(argv[2], image, 4096)) {
        fprintf(stderr, "usage: update_card <settings file> <firmware image>\n");
        return 2;
    }
    /* This program's own lines, printed from the library's update thread
     * too: a pipe closed under them must not end it in the middle of an
     * update. The library's writes raise no SIGPIPE. */
    signal(SIGPIPE, SIG_IGN);
    KOVRSDK_Open_CB_DevFwUpdate_StateInfo(onUpdateState);
    if (!KOVRSDK_Init(settings)) return 1;

    DeviceListEntry* cards = NULL;
    uint16_t count = 0;
    if (!KOVRSDK_Scan_DeviceList(&cards, &count) || count == 0) {
        fprintf(stderr, "no supported card found\n");
        return 1;
    }
    printf("card: %s, %s:%s, serial %s\n", cards[0].deviceName, cards[0].vendorIdText, cards[0].productIdText,
           cards[0].serialNumber);
    int ok = KOVRSDK_Select_Device(&cards[0]);
    KOVRSDK_Free_DeviceList(&cards, &count);
    if (!ok) return 1;

    printf("USB port type: %u\n", (unsigned)KOVRSDK_Get_Device_USBType());
    printAndFree("USB bridge firmware", KOVRSDK_Get_USB_FW_Ver());
    printAndFree("microcontroller firmware", KOVRSDK_Get_MCU_FW_Ver());
    int started = isBridgeImage(argv[2]) ? KOVRSDK_Set_USB_HexFile(image) && KOVRSDK_Start_USB_FwUpdate()
                                         : KOVRSDK_Set_MCU_BinFile(image) && KOVRSDK_Start_MCU_FwUpdate();
    if (!started) {
        fprintf(stderr, "the image was refused\n");
        return 1;
    }
    /* The update runs on the library's thread; the start has returned. */
    const struct timespec pause = {0, 100 * 1000 * 1000};
    while (KOVRSDK_Check_IsFirmwareUpdating()) nanosleep(&pause, NULL);
    return strcmp(outcome, "UpdateCompleted") == 0 ? 0 : 1;
}
