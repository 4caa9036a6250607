#!/usr/bin/python3
"""Writes the .xls fixtures in tests/records/data/ that come from another
writer than our own (xlwt, Debian package python3-xlwt), so the reader is
checked against files it did not make itself. Run once; the files are kept
in the repository:

    tools/install-deps.sh --fixtures
    /usr/bin/python3 tools/xls-fixtures/make_fixtures.py
"""
import datetime
import os

import xlwt

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "records", "data")


def typed_cells():
    wb = xlwt.Workbook(encoding="utf-8")
    ws = wb.add_sheet("运单")
    date_time = xlwt.easyxf(num_format_str="yyyy-mm-dd hh:mm:ss")
    date_only = xlwt.easyxf(num_format_str="yyyy-mm-dd")
    for c, title in enumerate(["快递单号", "数值", "布尔", "日期时间", "空", "备注"]):
        ws.write(0, c, title)
    rows = [
        ["1234567890123", 1234567890123, True, datetime.datetime(2016, 8, 6, 9, 5, 7), None, "it's <b>&"],
        ["123456789012345", 123456789012345, False, datetime.datetime(2016, 8, 6, 9, 5, 0), None, "第二行"],
        ["3", 12.5, None, datetime.datetime(2016, 8, 6, 9, 0, 0), None, None],
        ["4", 7, None, datetime.datetime(2016, 8, 6), None, "中文"],
        ["5", 0.0001234, None, None, None, None],
    ]
    for r, row in enumerate(rows, start=1):
        for c, value in enumerate(row):
            if value is None:
                continue
            if isinstance(value, datetime.datetime):
                ws.write(r, c, value, date_time if c == 3 and r != 4 else date_only)
            else:
                ws.write(r, c, value)
    # An error cell (#DIV/0!) reads as an empty cell.
    ws.row(5).set_cell_error(2, "#DIV/0!")
    other = wb.add_sheet("Sheet1")
    other.write(0, 0, "快递单号")
    other.write(0, 1, "备注")
    other.write(1, 0, "JT0001")
    other.write(1, 1, "退回")
    wb.save(os.path.join(OUT, "xlwt_typed_cells.xls"))


def register_sheet():
    """A register import sheet as a user fills it in Excel: numbers typed as
    numbers, the reason column first, an extra column, gaps."""
    wb = xlwt.Workbook(encoding="utf-8")
    ws = wb.add_sheet("Sheet1")
    for c, title in enumerate(["备注", "收件人", "快递单号"]):
        ws.write(0, c, title)
    rows = [
        ["破损", "张三", 1234567890123],
        ["退回", None, 123456789012345],
        [None, "李四", 555],            # no reason: skipped
        ["拒收", "王五", None],          # no number: skipped
        ["再次", None, "1234567890123"],  # the first number again, typed as text
        ["发件公司要求退回", None, "JT0001"],
    ]
    for r, row in enumerate(rows, start=1):
        for c, value in enumerate(row):
            if value is not None:
                ws.write(r, c, value)
    wb.save(os.path.join(OUT, "xlwt_register_sheet.xls"))


def import_sheet():
    """A sheet for the result-list import: titles that name a few of the
    list's columns (one in another case), cells of every type."""
    wb = xlwt.Workbook(encoding="utf-8")
    ws = wb.add_sheet("导入")
    date_time = xlwt.easyxf(num_format_str="yyyy-mm-dd hh:mm:ss")
    for c, title in enumerate(["序号", "快递单号", "查询时间", "备注", "STATE", "收件人"]):
        ws.write(0, c, title)
    rows = [
        [1, 123456789012345, datetime.datetime(2016, 8, 6, 9, 5, 7), True, "ok", "张三"],
        ["2", "123456789012345", datetime.datetime(2016, 8, 6, 9, 5, 0), False, None, None],
        [3, 1234567890123, datetime.datetime(2016, 8, 6, 9, 0, 0), 12.5, None, None],
        [4.0, "x", datetime.datetime(2016, 8, 6), None, None, None],
    ]
    for r, row in enumerate(rows, start=1):
        for c, value in enumerate(row):
            if value is None:
                continue
            if isinstance(value, datetime.datetime):
                ws.write(r, c, value, date_time)
            else:
                ws.write(r, c, value)
    wb.add_sheet("Sheet2").write(0, 0, "快递单号")
    wb.save(os.path.join(OUT, "xlwt_import_sheet.xls"))


if __name__ == "__main__":
    typed_cells()
    register_sheet()
    import_sheet()
