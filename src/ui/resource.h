#pragma once

#define IDI_PLUGIN 101
#define IDR_PLUGINMENU 102
#define IDD_ABOUT 114
#define IDD_CHANGE_MODE 115
#define IDD_CHANGE_DRIVER 116
#define IDD_CHANGE_DEVICE 117

#define IDM_EXIT 40001
#define IDM_ABOUT 40002
#define IDM_MODES 40004
#define IDM_DRIVERS 40005
#define IDM_DEVICES 40009
// Switches between full screen and a window, as Alt+Enter does; checked
// while the picture is full screen.
#define IDM_WINDOWED 40010

#define IDC_MODE_COMBO 1001
#define IDC_DRIVER_COMBO 1003
#define IDC_DEVICE_COMBO 1004
