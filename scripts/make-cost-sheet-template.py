#!/usr/bin/env python3
"""Writes resources/成本核算表.xlsx: the plain cost-sheet template on "Sheet1", its labels
beside the cells the program fills (the firm may replace it with its own form). Run from
the source tree."""
import zipfile
from xml.sax.saxutils import escape

labels = [("A1", "成本核算表", 1), ("B3", "产品名称:", 0), ("J3", "规格型号:", 0)]
for first in ("B", "J"):
    c = ord(first)
    for i, text in enumerate(["名称", "规格型号", "单位", "数量", "单价", "金额"]):
        labels.append(("%s4" % chr(c + i), text, 3))
labels += [("K41", "材料费用", 0), ("K42", "人工费用", 0), ("K43", "制造费用", 0), ("K44", "其它费用", 0),
           ("K45", "成本价", 3), ("F46", "人工费用:", 0)]
# value cells: present and styled, left empty
values = ["C3", "K3", "L41", "L42", "L43", "L44", "L45", "G46"]


def col_index(ref):
    n = 0
    for ch in "".join(ch for ch in ref if ch.isalpha()):
        n = n * 26 + ord(ch) - 64
    return n


def row_of(ref):
    return int("".join(ch for ch in ref if ch.isdigit()))


strings = []
cells = {}
for ref, text, style in labels:
    strings.append(text)
    cells[ref] = '<c r="%s" s="%d" t="s"><v>%d</v></c>' % (ref, style, len(strings) - 1)
for ref in values:
    cells[ref] = '<c r="%s" s="2"/>' % ref

rows = {}
for ref in cells:
    rows.setdefault(row_of(ref), []).append(ref)
sheet_rows = []
for r in sorted(rows):
    refs = sorted(rows[r], key=col_index)
    height = ' ht="24" customHeight="1"' if r == 1 else ""
    sheet_rows.append('<row r="%d"%s>%s</row>' % (r, height, "".join(cells[x] for x in refs)))

widths = {1: 2, 2: 14, 3: 12, 4: 6, 5: 8, 6: 10, 7: 10, 8: 2, 9: 2, 10: 14, 11: 12, 12: 10, 13: 8, 14: 10, 15: 10}
cols = "".join('<col min="%d" max="%d" width="%s" customWidth="1"/>' % (c, c, widths[c]) for c in sorted(widths))

sheet = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
         '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
         'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
         '<dimension ref="A1:O46"/><sheetViews><sheetView workbookViewId="0"/></sheetViews>'
         '<sheetFormatPr defaultRowHeight="15"/><cols>%s</cols><sheetData>%s</sheetData>'
         '<mergeCells count="1"><mergeCell ref="A1:O1"/></mergeCells>'
         '<pageMargins left="0.5" right="0.5" top="0.75" bottom="0.75" header="0.3" footer="0.3"/>'
         '<pageSetup paperSize="9" orientation="landscape"/></worksheet>') % (cols, "".join(sheet_rows))

sst = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
       '<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="%d" uniqueCount="%d">%s</sst>'
       % (len(strings), len(strings), "".join("<si><t>%s</t></si>" % escape(s) for s in strings)))

styles = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
          '<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
          '<fonts count="3"><font><sz val="11"/><name val="宋体"/><charset val="134"/></font>'
          '<font><b/><sz val="18"/><name val="宋体"/><charset val="134"/></font>'
          '<font><b/><sz val="11"/><name val="宋体"/><charset val="134"/></font></fonts>'
          '<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>'
          '<borders count="2"><border><left/><right/><top/><bottom/><diagonal/></border>'
          '<border><left/><right/><top/><bottom style="thin"><color auto="1"/></bottom><diagonal/></border></borders>'
          '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>'
          '<cellXfs count="4"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>'
          '<xf numFmtId="0" fontId="1" fillId="0" borderId="0" xfId="0" applyFont="1" applyAlignment="1"><alignment horizontal="center"/></xf>'
          '<xf numFmtId="0" fontId="0" fillId="0" borderId="1" xfId="0" applyBorder="1"/>'
          '<xf numFmtId="0" fontId="2" fillId="0" borderId="1" xfId="0" applyFont="1" applyBorder="1" applyAlignment="1"><alignment horizontal="center"/></xf>'
          '</cellXfs><cellStyles count="1"><cellStyle name="常规" xfId="0" builtinId="0"/></cellStyles></styleSheet>')

workbook = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            '<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
            'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
            '<sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>')
wb_rels = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
           '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
           '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>'
           '<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>'
           '<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>'
           '</Relationships>')
rels = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
        '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>'
        '</Relationships>')
types = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
         '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
         '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
         '<Default Extension="xml" ContentType="application/xml"/>'
         '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
         '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
         '<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>'
         '<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>'
         '</Types>')

with zipfile.ZipFile("resources/成本核算表.xlsx", "w", zipfile.ZIP_DEFLATED) as z:
    for name, text in [("[Content_Types].xml", types), ("_rels/.rels", rels), ("xl/workbook.xml", workbook),
                       ("xl/_rels/workbook.xml.rels", wb_rels), ("xl/styles.xml", styles),
                       ("xl/sharedStrings.xml", sst), ("xl/worksheets/sheet1.xml", sheet)]:
        info = zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0))
        info.compress_type = zipfile.ZIP_DEFLATED
        z.writestr(info, text.encode("utf-8"))
