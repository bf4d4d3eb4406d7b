#!/usr/bin/env python3
"""Writes resources/成本核算表.xlsx: the plain cost-sheet template on "Sheet1", its labels
beside the cells the program fills (the firm may replace it with its own form). Run from
the source tree."""
from xlsx_template import write_template

labels = [("A1", "成本核算表", 1), ("B3", "产品名称:", 0), ("J3", "规格型号:", 0)]
for first in ("B", "J"):
    c = ord(first)
    for i, text in enumerate(["名称", "规格型号", "单位", "数量", "单价", "金额"]):
        labels.append(("%s4" % chr(c + i), text, 3))
labels += [("K41", "材料费用", 0), ("K42", "人工费用", 0), ("K43", "制造费用", 0), ("K44", "其它费用", 0),
           ("K45", "成本价", 3), ("F46", "人工费用:", 0)]
# value cells: present and styled, left empty
values = ["C3", "K3", "L41", "L42", "L43", "L44", "L45", "G46"]

widths = {1: 2, 2: 14, 3: 12, 4: 6, 5: 8, 6: 10, 7: 10, 8: 2, 9: 2, 10: 14, 11: 12, 12: 10, 13: 8, 14: 10, 15: 10}

write_template("resources/成本核算表.xlsx", labels, values, widths, "O46")
