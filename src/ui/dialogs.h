#pragma once

#include <windows.h>

void ShowAboutDialog(HWND window);
void RunChangeDialog(HWND window, int dialogId);
