// Resource ids of Grablet.dll: the capture dialog's template and the cursors.
#pragma once

#define IDC_GRAB_MOVE 4002       // inside the selection
#define IDC_GRAB_NESW 4003       // top-right and bottom-left corners
#define IDC_GRAB_NWSE 4004       // top-left and bottom-right corners
#define IDC_GRAB_WE 4005         // left and right edges
#define IDC_GRAB_NS 4006         // top and bottom edges
#define IDD_CATCH_SCREEN 4007    // the capture dialog: an empty popup
#define IDC_GRAB_DEFAULT 4008    // outside the selection
