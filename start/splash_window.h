// The boot splash's window class "Picture": an MDI child that shows the 'PICT' resource of the
// current splash picture number, scaled to its client area.
#pragma once

#include <windows.h>

#include <cstdint>

#include "graphics/resource_data.h"

constexpr OSType kPictureResource = FourCharCode("PICT");
constexpr int16_t kFirstSplashPicture = 501;

// The 'PICT' the splash draws; the boot loader advances it.
extern int16_t SplashPictureId;

// KEr_Quit when the class cannot be registered, shown as the start's failure (kernel/start_failure.h).
void RegisterSplashClass();
void UnregisterSplashClass();
// An MDI child of the client window of the class, width by height at (x, y), with a one-pixel
// border and no caption; shown and painted. Null when it cannot be made.
HWND CreateSplashWindow(HWND mdiClient, int32_t x, int32_t y, int32_t width, int32_t height);
