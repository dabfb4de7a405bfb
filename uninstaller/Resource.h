// Resource and control ids of the uninstaller.
#pragma once

// Ties icons, images and controls to fixed numbers, so resource data and code must agree on each
// value.
#define IDI_UNINSTALL        107
#define IDI_SMALL            108
#define IDC_UNINSTALL        109
#define IDM_ABOUT            104

#define IDR_PNG_BACKGROUND   154
#define IDR_PNG_CLOSE        156
#define IDR_PNG_MINIMISE     163
#define IDR_PNG_START        170
#define IDR_PNG_OVERLAY      171
#define IDR_PNG_CANCEL       172
#define IDR_PNG_FINISH       173

// Values must stay distinct within one window, because GetDlgItem finds a child by this number.
#define IDC_BTN_CANCEL       1000
#define IDC_BTN_CLOSE        1001
#define IDC_PROGRESS         1002
#define IDC_BTN_MINIMISE     1003
#define IDC_BTN_START        1004
#define IDC_BTN_FINISH       1005
