// Resource ids of the Windows dialog tool (dialog templates, icon, strings, controls).
#pragma once

#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_TARNWICK_DIALOG 102
#define IDR_MAINFRAME 128
#define IDD_GETNAME 132
#define IDD_OPTIONS 134
#define IDD_COMPORT 136

// main window
#define IDC_COMPILER_FOLDER 1000
#define IDC_SOURCE_FILE 1001
#define IDC_COMPILER_FOLDER_LABEL 1002
#define IDC_SOURCE_FILE_LABEL 1003
#define IDC_MERGE_CSUB 1004
#define IDC_JOIN_CSUB 1005
#define IDC_TEST_FILE_LABEL 1006
#define IDC_CHANGE_OPTIONS 1007
#define IDC_ABOUT 1008
#define IDC_SEND_DATA 1009
#define IDC_SELECT_FILE 1010
#define IDC_COM_SETUP 1012
#define IDC_PORT_GROUP 1013
#define IDC_PORT_TEXT 1015
#define IDC_ADD_TEST_CODE 1016
#define IDC_RUN_ON_LOAD 1017

// name prompt
#define IDC_NAME_EDIT 1004
// options
#define IDC_COMPILER_OPTIONS 1005
#define IDC_COMPILER_DEFAULT 1006
#define IDC_LINKER_OPTIONS 1007
#define IDC_LINKER_DEFAULT 1008
// COM port set-up
#define IDC_PORT_LIST 1010
#define IDC_BAUD_LIST 1011

// progress dialog (built from an in-memory template; its Cancel button is IDCANCEL)
#define IDC_PROGRESS_BAR 1018
#define IDC_PROGRESS_STATUS 1026
#define IDC_STATUS_LINE 1027

// the system menu's About item
#define IDM_ABOUTBOX 0x0010

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif
