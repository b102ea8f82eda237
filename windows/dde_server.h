// Documents that reach the frame window: the shell's DDE commands, dropped files and the command
// line handed over by a second instance.
#pragma once

#include <windows.h>

// The DDE service (the program's file name without its folder and extension) and topic ("system").
void AddDdeAtoms();
void DeleteDdeAtoms();
// Handles the frame's DDE, drop and hand-over messages. True when the message was answered with
// TRUE and goes no further (a hand-over taken: its documents open now or once they can); the others
// go on to the frame's default procedure.
bool OnDocumentMessage(HWND frame, UINT message, WPARAM wParam, LPARAM lParam);
