// The per-drawing batch file's earlier form, before the markers moved, as a
// night begun before an upgrade left it: two drawings of C:\ACAD\LAYERS.
#pragma once

#include <string>

namespace mirvadex::batch {

inline const std::string kEarlierForm =
    "echo off\r\ncls\r\necho Mirvadex in Progress, Standby...\r\nCD\\ACAD\r\n"
    "IF NOT EXIST C:\\ACAD\\LAYERS\\0001.SCR ECHO Scripts missing: run mirvadex --per-drawing again\r\n"
    "IF NOT EXIST C:\\ACAD\\LAYERS\\0001.SCR GOTO END\r\n"
    "IF NOT EXIST C:\\ACAD\\LAYERS\\0001.DON ACAD ACAD C:\\ACAD\\LAYERS\\0001.SCR\r\n"
    "ECHO done>C:\\ACAD\\LAYERS\\0001.DON\r\n"
    "IF NOT EXIST C:\\ACAD\\LAYERS\\0002.DON ACAD ACAD C:\\ACAD\\LAYERS\\0002.SCR\r\n"
    "ECHO done>C:\\ACAD\\LAYERS\\0002.DON\r\n"
    ":END\r\n";

}  // namespace mirvadex::batch
