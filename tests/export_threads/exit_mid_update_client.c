/* A caller that starts a microcontroller update and returns from main at
 * once. It prints each update status; the last one must still arrive. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "telvoran/telvoran.h"

static bool onUpdateState(DevFwUpdateStateInfo* record) {
    if (record->status != NULL) {
        printf("%s\n", record->status);
        fflush(stdout);
    }
    return true;
}

/* The UTF-16 form of an ASCII path. */
static KOVRSDK_WCHAR* widePath(const char* path) {
    size_t length = strlen(path);
    KOVRSDK_WCHAR* wide = calloc(length + 1, sizeof(KOVRSDK_WCHAR));
    for (size_t i = 0; wide != NULL && i < length; ++i) {
        wide[i] = (KOVRSDK_WCHAR)(unsigned char)path[i];
    }
    return wide;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s SETTINGS IMAGE\n", argv[0]);
        return 2;
    }
    KOVRSDK_WCHAR* settings = widePath(argv[1]);
    KOVRSDK_WCHAR* image = widePath(argv[2]);
    DeviceListEntry* list = NULL;
    uint16_t count = 0;
    int status = 1;
    KOVRSDK_Switch_Console_Logging_Mode(0);
    if (KOVRSDK_Init(settings) && KOVRSDK_Open_CB_DevFwUpdate_StateInfo(&onUpdateState) == 1 &&
        KOVRSDK_Scan_DeviceList(&list, &count) && count > 0 && KOVRSDK_Select_Device(&list[0]) &&
        KOVRSDK_Set_MCU_BinFile(image) && KOVRSDK_Start_MCU_FwUpdate()) {
        printf("started\n");
        fflush(stdout);
        status = 0;
    }
    KOVRSDK_Free_DeviceList(&list, &count);
    free(settings);
    free(image);
    return status;
}
