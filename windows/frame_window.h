// The program's frame window and its MDI client: the frame made from the settings block, the single
// instance, the frame's and the client's window procedures, and the application's activation.
//
// There is one frame with its MDI client; a frame of the same class and title found first takes the
// command line, in the order the instances started, and this process quits (windows/single_instance.h).
#pragma once

#include <windows.h>

#include <cstdint>

#include "kernel/program.h"  // DialogOwner, ActivationAllowed

// The frame and its MDI client, null before the window module makes them and after they go.
extern HWND FrameWindow;
extern HWND MdiClient;
// Set from the settings block: the MDI client paints black until the desktop window takes it over.
extern uint8_t BlackDesktop;

// The runtime's own window messages: the desktop window rebuilds its child order (also posted to
// a top-level window that became active), and the mouse is dispatched again under a still pointer.
constexpr UINT kRebuildOrderMessage = WM_USER;
constexpr UINT kMouseRecheckMessage = WM_USER + 2;
// Sent to the frame of a first instance by a second one: a global atom holds the command line. The
// frame answers TRUE when it took it; an ending program's frame leaves it to its default procedure.
constexpr UINT kHandOverMessage = WM_USER;
// The WM_COPYDATA tag of a command line that a second instance hands over when no atom holds it.
constexpr ULONG_PTR kCommandLineCopyData = 0x4B41564C;  // "KAVL"
// The longest text a global atom holds.
constexpr size_t kAtomTextLimit = 255;

// KEr_Quit when the class cannot be registered, shown as the start's failure with the system's
// error (kernel/start_failure.h).
void RegisterFrameClass();
// True when this process owns the frame; false when it handed its command line over to another
// instance with a frame of the same title (the program then ends with 0), or when the frame or its
// MDI client could not be made, shown as the start's failure with the system's error.
bool CreateFrameWindow();
void UnregisterFrameClass();
// How the program ends when Windows ends the session (WM_ENDSESSION) after the application agreed
// to quit (WM_QUERYENDSESSION, asked as the close box asks): the process may be ended as soon as
// the frame's procedure answers, so the program's entry sets a function that runs every exit hook
// there and then, answers, answers its other windows until Windows ends it, and ends itself if
// Windows has not within a few seconds (start/entry.cpp). Without one (the tests) the frame is
// destroyed and the pump quits. When the end of the session was called off (WM_ENDSESSION with wParam 0: another program
// refused), the program goes on as it was: no exit hook runs, no window closes. Both answers run in a
// SessionEndScope (kernel/session_end.h): no alert waits for the user then, its text goes to the
// program's log, so that every exit hook runs and the program ends within the system's time limit.
// An alert already up when Windows asks is closed so first, as the modal window is, and the
// application is asked over it; from its agreement to Windows' word no alert waits either.
void SetSessionEnd(void (*end)());
// Destroys the frame with everything in it and takes back the quit that its destruction posts.
void DestroyFrameWindow();
// The exit hooks leave the frame to the process's end. A process that starts the runtime again
// (the tests) destroys it once the runtime stopped, and unregisters its class.
void DestroyFrameLeftAtExit();

// 20 when the frame has a menu bar, else 0: the desktop's coordinates count the bar.
int16_t GetMenuBarHeight();
// Keeps the desktop window over the whole MDI client, counting the menu bar.
void FitSystemWindow();
// The application was activated or deactivated: the module hooks, the application object and
// the front window are told.
void SetApplicationActive(bool active);
// The frame is maximised (its placement says so).
bool IsFrameMaximized();
