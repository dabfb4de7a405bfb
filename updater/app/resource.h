// Resource numbers of the updater's window.
#pragma once

// Numbers by which the code loads dialog templates, pictures and the icon, and finds controls in a
// dialog.
#define IDD_UPDATE_DIALOG 102
#define IDS_SOCKETS_INIT_FAILED 103
#define IDR_MAINFRAME 128
#define IDB_BACKGROUND 130
#define IDB_CANCEL_STRIP 133
#define IDB_PROGRESS_FILL 135
#define IDB_PROGRESS_BACK 137
#define IDD_PROGRESS 138
#define IDC_PROGRESS_CTRL 1002
#define IDC_FILE_TEXT 1003
#define IDC_LABEL 1004
