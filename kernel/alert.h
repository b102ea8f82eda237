// The alert dialogs (module Interfac/KAlert): parameter texts, marker replacement, modal display.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

constexpr int kAlertParamCount = 4;    // the markers ^0 to ^3
constexpr int kAlertParamMax = 255;    // characters of one parameter, as a counted string holds
constexpr int kAlertTextLimit = 1024;  // a control text holds at most 1023 characters and a 0

// Sets the parameters of ^0 to ^3, each a length byte followed by that many characters.
void ParamText(const uint8_t* p0, const uint8_t* p1, const uint8_t* p2, const uint8_t* p3);
// The same from zero-ended texts; each is cut to kAlertParamMax characters.
void ParamText(const char* p0, const char* p1, const char* p2, const char* p3);

// Shows alert `base` of the current language modally over the frame window and answers the
// number of the control that closed it, 0 when it was closed from the system menu, and -1 when
// the dialog does not exist. No language code runs while it is up, except while the session ends
// (kernel/send.h); an exception parked by a callback of its modal loop ends it and is thrown from
// here. While the session ends no dialog is shown: its texts, or the log text when one is given,
// go to the program's log and the answer is 1, OK (kernel/session_end.h).
int16_t Alert(int16_t base, const char* logText = nullptr);
// Windows asks whether the session may end: every alert on screen writes its texts (or its log
// text) to the program's log and ends with OK, as one shown while the session ends. Its modal loop
// ends once the question has been answered.
void CloseAlertsForSessionEnd();

// The dialog procedure of Alert: fills the markers in, ends the dialog on a command or a close.
INT_PTR AlertDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Replaces ^0, ^1, ^2 and ^3 in this order, each wherever it occurs, by its parameter; the search
// goes on after the inserted text, and a replacement that would make the text reach
// kAlertTextLimit characters is skipped, its marker kept.
std::wstring ReplaceMarkers(std::wstring text, const std::wstring (&params)[kAlertParamCount]);
