#!/usr/bin/env python3
"""Writes resources/尺寸模板.xlsx: the cutting-list template with its fixed labels on
"Sheet1" (the program writes the values into it). Run from the source tree."""
from xlsx_template import write_template

labels = [
    ("A1", "下料单", 1),
    ("A3", "客户:", 0), ("C3", "电话:", 0), ("H3", "地址:", 0), ("S3", "颜色:", 0), ("Z3", "备注:", 0),
    ("A4", "面料:", 0), ("K4", "下单日期:", 0), ("P4", "交货日期:", 0), ("T4", "单号:", 0),
    ("A5", "技术要求:", 0),
    ("A6", "序号", 3), ("B6", "样式", 3), ("C6", "名称", 3), ("D6", "数量", 3), ("E6", "门扇", 3),
    ("F6", "洞口(宽×高×墙厚)", 3), ("L6", "内板(长×宽×厚=数量)", 3), ("S6", "平板", 3),
    ("T6", "套线(长×宽×厚=数量)", 3),
]
# value cells of the head: present and styled, left empty
values = ["B3", "D3", "I3", "T3", "AA3", "C4", "L4", "Q4", "U4", "D5"]

widths = {1: 5, 2: 8, 3: 10, 4: 6, 5: 6}
for c in range(6, 28):
    widths[c] = 6
for c in (7, 9, 13, 15, 17, 21, 23, 25):
    widths[c] = 2.5

write_template("resources/尺寸模板.xlsx", labels, values, widths, "AA6", values_as_text=True)
