#pragma once
// Tree files and the outline each reads as (名(子,子)), with the number of warnings: the
// window-free reading and the tree control's loading read them alike.

struct TreeOutlineCase {
    const char* file;
    const char* outline;
    int warnings;
};

inline constexpr TreeOutlineCase kTreeOutlineCases[] = {
    {"全部类别\r\n 成品\r\n  沙发\r\n 原材料\r\n", "全部类别(成品(沙发),原材料)", 0},
    {"根\r\n", "根", 0},
    {"", "全部", 0},
    {"  \r\n 甲\r\n", "全部(甲)", 0},
    {"根\r\n 甲\r\n   乙\r\n     丙\r\n", "根(甲(乙(丙)))", 1},
    {"根\r\n 甲\r\n  乙\r\n 丙\r\n", "根(甲(乙),丙)", 0},
    {"根\r\n 甲\r\n  乙\r\n\u3000丁\r\n", "根(甲(乙,丁))", 0},
    {"根\r\n 甲\r\n中间\r\n 乙   \r\n", "根(甲,乙)", 0},
    {"根\r\r\n 甲\r\r\n  \r\n", "根(甲)", 0},
    {"根\r\n 甲\r\n  乙\r\n   丙\r\n 丁\r\n", "根(甲(乙(丙)),丁)", 0},
};
