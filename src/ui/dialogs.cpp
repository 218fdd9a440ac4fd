#include "ui/dialogs.h"

// The About box and the change dialogs are not built yet: the menu
// commands that open them do nothing for now.
void ShowAboutDialog(HWND) {}

void RunChangeDialog(HWND, int) {}
