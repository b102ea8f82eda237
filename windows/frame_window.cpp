// The window module's frame window and front-window activation flag.
#include "windows/frame_window.h"

HWND FrameWindow = nullptr;
uint8_t FrontActivationEnabled = 1;
