#!/usr/bin/python3
"""Writes the .xls fixtures of the format's tests (tests/records/xls/data/)
and of the import features' tests (tests/records/data/) with writers other than
our reader's own side: xlwt (python3-xlwt), gnumeric's ssconvert (BIFF8 and
BIFF7) and our own writer (xls-tool write), and beside them
xls_expected.tsv, what every cell holds, taken from the values handed to the
writers (never from our reader). Run once; the files are kept in the
repository:

    tools/install-deps.sh --fixtures
    /usr/bin/python3 tools/xls-fixtures/make_fixtures.py BUILD_DIR/tools/xls-tool/xls-tool

Lines of xls_expected.tsv (TAB-separated, texts UTF-8 with \\t \\n \\r \\\\):
    FILE SHEET range ROWS COLUMNS NAME     the used range and the sheet's name
    FILE SHEET cell ROW COLUMN TYPE TEXT   a cell (type text, number, boolean
                                           or datetime) and its text as the
                                           program shows it; places not listed
                                           inside the range are empty
    FILE SHEET pattern NAME                cells made by a rule the test knows
    FILE refused KIND                      the read is refused (KIND as XlsReadError)
"""
import datetime
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile

import xlrd
import xlwt

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
OUT = os.path.join(ROOT, "tests", "records", "xls", "data")
# The register and result-list import sheets are the features' fixtures.
FEATURE_OUT = os.path.join(ROOT, "tests", "records", "data")
EXPECTED = []

DATE_ONLY = "yyyy-mm-dd"
FULL = "yyyy-mm-dd hh:mm:ss"


class Serial(float):
    """A number written under a date or time format: a date-time cell."""


class Error:
    """An error value (#DIV/0!): reads as an empty cell."""


def number_text(v):
    """A number cell as the program writes it: a whole number below 10**15
    with all its digits, any other by '%.13g' with a three-digit exponent."""
    if float(v).is_integer() and abs(v) < 10**15:
        return "%.0f" % v
    text = "%.13g" % v
    if "e" in text:
        mantissa, exponent = text.split("e")
        sign = exponent[0]
        text = mantissa + "e" + sign + exponent[1:].rjust(3, "0")
    return text


def date_time_of(serial, date1904):
    """The calendar date-time of a serial, worked out by Python's datetime."""
    seconds = int(round(serial * 86400))
    base = datetime.datetime(1904, 1, 1) if date1904 else datetime.datetime(1899, 12, 30)
    return base + datetime.timedelta(seconds=seconds)


def date_time_text(when):
    text = "%d年%d月%d日" % (when.year, when.month, when.day)
    if when.second:
        text += "%d时%d分%d秒" % (when.hour, when.minute, when.second)
    elif when.minute:
        text += "%d时%d分" % (when.hour, when.minute)
    elif when.hour:
        text += "%d时" % when.hour
    return text


def escape(text):
    return text.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n").replace("\r", "\\r")


def expect_cell(name, sheet, r, c, value, date1904=False):
    if value is None or isinstance(value, Error):
        return
    if isinstance(value, bool):
        kind, text = "boolean", "真" if value else "假"
    elif isinstance(value, Serial):
        kind, text = "datetime", date_time_text(date_time_of(value, date1904))
    elif isinstance(value, datetime.datetime):
        kind, text = "datetime", date_time_text(value)
    elif isinstance(value, (int, float)):
        kind, text = "number", number_text(value)
    else:
        kind, text = "text", value
    EXPECTED.append("\t".join([name, str(sheet), "cell", str(r), str(c), kind, escape(text)]))


def expect_sheet(name, index, sheet_name, cells, date1904=False):
    """cells: {(row, column): value}; the used range is where values are, errors included."""
    rows = max((r + 1 for (r, c), v in cells.items() if v is not None), default=0)
    columns = max((c + 1 for (r, c), v in cells.items() if v is not None), default=0)
    EXPECTED.append("\t".join([name, str(index), "range", str(rows), str(columns), escape(sheet_name)]))
    for (r, c), v in sorted(cells.items()):
        expect_cell(name, index, r, c, v, date1904)


def write_cells(ws, cells, styles):
    for (r, c), v in sorted(cells.items()):
        if v is None:
            continue
        if isinstance(v, Error):
            ws.row(r).set_cell_error(c, "#DIV/0!")
        elif isinstance(v, tuple):  # (formula, cached value)
            ws.write(r, c, xlwt.Formula(v[0]))
        elif (r, c) in styles:
            ws.write(r, c, v, styles[(r, c)])
        else:
            ws.write(r, c, v)


def cells_of_formulas(cells):
    """The cached values gnumeric computes for the formulas."""
    return {k: (v[1] if isinstance(v, tuple) else v) for k, v in cells.items()}


def typed_cells():
    wb = xlwt.Workbook(encoding="utf-8")
    ws = wb.add_sheet("运单")
    date_time = xlwt.easyxf(num_format_str=FULL)
    date_only = xlwt.easyxf(num_format_str=DATE_ONLY)
    cells, styles = {}, {}
    for c, title in enumerate(["快递单号", "数值", "布尔", "日期时间", "空", "备注"]):
        cells[(0, c)] = title
    rows = [
        ["1234567890123", 1234567890123, True, datetime.datetime(2016, 8, 6, 9, 5, 7), None, "it's <b>&"],
        ["123456789012345", 123456789012345, False, datetime.datetime(2016, 8, 6, 9, 5, 0), None, "第二行"],
        ["3", 12.5, None, datetime.datetime(2016, 8, 6, 9, 0, 0), None, None],
        ["4", 7, None, datetime.datetime(2016, 8, 6), None, "中文"],
        ["5", 0.0001234, Error(), None, None, None],
    ]
    for r, row in enumerate(rows, start=1):
        for c, value in enumerate(row):
            cells[(r, c)] = value
            if isinstance(value, datetime.datetime):
                styles[(r, c)] = date_time if r != 4 else date_only
    write_cells(ws, cells, styles)
    other = wb.add_sheet("Sheet1")
    other_cells = {(0, 0): "快递单号", (0, 1): "备注", (1, 0): "JT0001", (1, 1): "退回"}
    write_cells(other, other_cells, {})
    name = "xlwt_typed_cells.xls"
    wb.save(os.path.join(OUT, name))
    expect_sheet(name, 0, "运单", cells)
    expect_sheet(name, 1, "Sheet1", other_cells)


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
    wb.save(os.path.join(FEATURE_OUT, "xlwt_register_sheet.xls"))


def import_sheet():
    """A sheet for the result-list import: titles that name a few of the
    list's columns (one in another case), cells of every type."""
    wb = xlwt.Workbook(encoding="utf-8")
    ws = wb.add_sheet("导入")
    date_time = xlwt.easyxf(num_format_str=FULL)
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
    wb.save(os.path.join(FEATURE_OUT, "xlwt_import_sheet.xls"))


# Serial 42588.50599537 is 2016-08-06 12:08:38; each format shows a part of
# it, the cell holds all of it.
DATE_CASES = [
    ("yyyy-mm-dd", 42588.5),                  # date-only format, a time in the value: the hour
    ("h:mm:ss", 42588.50599537),              # time-only format (built-in 21), a date in the value
    ("yyyy-mm-dd hh:mm:ss", 42588.50599537),  # seconds
    ("yyyy-mm-dd hh:mm:ss", 42588.50555556),  # minutes (12:08:00)
    ("M/D/YY", 42588.0),                      # built-in 14, midnight
    ("[h]:mm:ss", 1.25),                      # elapsed hours (built-in 46): 1900-01-01 06:00 in the 1900 system? see below
    ('yyyy"年"m"月"d"日"', 42588.99998843),     # custom code with quoted CJK: 23:59:59
    ("h:mm AM/PM", 0.75),                     # a time of day alone
    ("0.00", 42588.5),                        # a number format: stays a number
    ('0.0 "days"', 3.5),                      # letters only inside quotes: a number
    ("[Red]0.00", 2.25),                      # a colour in brackets: a number
    ("0.0 \\h", 4.5),                         # an escaped letter: a number
]


def dates(date1904):
    wb = xlwt.Workbook(encoding="utf-8")
    wb.set_dates_1904(date1904)
    ws = wb.add_sheet("日期")
    cells, styles = {}, {}
    for r, (fmt, serial) in enumerate(DATE_CASES):
        # The serials of the 1900 table stand for the same date-times in 1904 mode.
        value = serial - 1462 if date1904 and serial >= 1462 else serial
        is_date = r < 8
        cells[(r, 0)] = Serial(value) if is_date else value
        styles[(r, 0)] = xlwt.easyxf(num_format_str=fmt)
        cells[(r, 1)] = fmt
    # In the 1900 system 1.25 is 1900-01-01 06:00 (the system counts from
    # 1900-01-01 as day 1); Python's base day 1899-12-30 is right from serial 61.
    if not date1904:
        cells[(5, 0)] = datetime.datetime(1900, 1, 1, 6, 0, 0)
    write_rows = {k: (float(v) if isinstance(v, Serial) else v) for k, v in cells.items()}
    write_rows[(5, 0)] = 1.25
    write_cells(ws, write_rows, styles)
    name = "xlwt_dates_1904.xls" if date1904 else "xlwt_dates.xls"
    wb.save(os.path.join(OUT, name))
    expect_sheet(name, 0, "日期", cells, date1904)


def long_texts():
    """Shared strings split over one, two and three CONTINUE records, and a
    table of 30,000 distinct strings."""
    wb = xlwt.Workbook(encoding="utf-8")
    ws = wb.add_sheet("长文本")
    chinese = "".join(chr(0x4E00 + (i * 7) % 20000) for i in range(12000))
    cells = {
        (0, 0): "".join(chr(ord("a") + i % 26) for i in range(9000)),     # 9,000 bytes: one split
        (1, 0): "".join(chr(ord("A") + i % 26) for i in range(17000)),    # 17,000 bytes: two splits
        (2, 0): chinese,                                                   # 24,000 bytes: three splits
        (3, 0): "x" * 5000 + "中" * 5000,                                 # two bytes a character throughout
        (4, 0): "之后",                                                    # the string after them
        (0, 1): 1, (1, 1): 2, (2, 1): 3, (3, 1): 4, (4, 1): 5,
    }
    write_cells(ws, cells, {})
    shared = wb.add_sheet("共享")
    for r in range(30000):
        shared.write(r, 0, "s%d" % r)
    name = "xlwt_long_texts.xls"
    wb.save(os.path.join(OUT, name))
    expect_sheet(name, 0, "长文本", cells)
    EXPECTED.append("\t".join([name, "1", "range", "30000", "1", "共享"]))
    EXPECTED.append("\t".join([name, "1", "pattern", "shared30000"]))


# The workbook gnumeric is given: formulas (gnumeric works out and stores
# their results), numbers that become RK and MULRK records, booleans, errors,
# Chinese texts, dates, a long text.
def gnumeric_source(biff7):
    cells = {
        # gnumeric's BIFF7 files say code page 1200 and hold ASCII texts as
        # bytes, others as UTF-16 without a mark: a text whose UTF-16 bytes
        # are all printable ASCII ("数值" is 70 65 3C 50) reads as ASCII.
        (0, 0): "快递单号", (0, 1): "数值列", (0, 2): "公式", (0, 3): "说明",
        (1, 0): "JT0001", (1, 1): 12, (1, 2): ("B2*2", 24), (1, 3): "数的公式",
        (2, 0): "中文文本", (2, 1): 7, (2, 2): ("B3>1", True), (2, 3): "真假的公式",
        (3, 0): "x", (3, 1): 1.5, (3, 2): ("1/0", Error()), (3, 3): "出错的公式",
        (4, 0): True, (4, 1): -4, (4, 2): ("B5<0", True), (4, 3): False,
        (5, 0): 1, (5, 1): 2, (5, 2): 3, (5, 3): 4,  # a row of small numbers: MULRK
        (6, 0): 0.5, (6, 1): 123456789012345, (6, 2): -0.25, (6, 3): 1e-7,
    }
    if not biff7:
        cells[(7, 2)] = ('"ab"&"cd"', "abcd")
        cells[(7, 3)] = "长" * 9000  # 18,000 bytes: two splits
    return cells


def gnumeric(biff7, workdir):
    cells = gnumeric_source(biff7)
    wb = xlwt.Workbook(encoding="utf-8")
    ws = wb.add_sheet("公式")
    write_cells(ws, cells, {})
    dws = wb.add_sheet("日期")
    date_cells = {(0, 0): Serial(42588.50599537), (1, 0): Serial(42588.5), (2, 0): Serial(42588.0)}
    styles = {(0, 0): xlwt.easyxf(num_format_str="h:mm:ss"),
              (1, 0): xlwt.easyxf(num_format_str=DATE_ONLY),
              (2, 0): xlwt.easyxf(num_format_str=FULL)}
    write_cells(dws, {k: float(v) for k, v in date_cells.items()}, styles)
    source = os.path.join(workdir, "source.xls")
    wb.save(source)
    name = "gnumeric_biff7.xls" if biff7 else "gnumeric_biff8.xls"
    target = os.path.join(OUT, name)
    command = ["ssconvert", "--recalc"]
    if biff7:
        command += ["-T", "Gnumeric_Excel:excel_biff7"]
    subprocess.run(command + [source, target], check=True, stderr=subprocess.DEVNULL)
    expect_sheet(name, 0, "公式", cells_of_formulas(cells))
    expect_sheet(name, 1, "日期", date_cells)


def gnumeric_biff7_long_texts(workdir):
    """Excel 5.0/95 text cells longer than one record holds: gnumeric writes
    each as a LABEL record followed by CONTINUE records."""
    cells = {
        (0, 0): "长文本", (0, 1): "之后",
        (1, 0): "".join(chr(ord("a") + i % 26) for i in range(9000)),        # 9,000 ASCII bytes
        (1, 1): 1,
        (2, 0): "".join(chr(0x4E00 + (i * 7) % 20000) for i in range(9000)),  # 9,000 characters, 18,000 bytes
        (2, 1): "中间",
        (3, 0): "x" * 2100 + "中" * 3000,                                     # past one record either way
        (4, 0): "末行",
    }
    wb = xlwt.Workbook(encoding="utf-8")
    write_cells(wb.add_sheet("长文本"), cells, {})
    source = os.path.join(workdir, "long_biff7.xls")
    wb.save(source)
    name = "gnumeric_biff7_long_texts.xls"
    subprocess.run(["ssconvert", "-T", "Gnumeric_Excel:excel_biff7", source, os.path.join(OUT, name)],
                   check=True, stderr=subprocess.DEVNULL)
    expect_sheet(name, 0, "长文本", cells)


def ours(xls_tool, workdir):
    """Our writer: every cell a text; long ones split over CONTINUE records."""
    rows = [["快递单号", "备注"], ["JT0001", "破损"], ["123456789012345", "中" * 9000], ["", "a" * 20000]]
    tsv = os.path.join(workdir, "ours.tsv")
    with open(tsv, "w", encoding="utf-8") as f:
        for row in rows:
            f.write("\t".join(row) + "\n")
    name = "ours_long_texts.xls"
    with open(tsv, "rb") as f:
        subprocess.run([xls_tool, "write", os.path.join(OUT, name), "Sheet1"], stdin=f, check=True)
    cells = {(r, c): v for r, row in enumerate(rows) for c, v in enumerate(row) if v}
    expect_sheet(name, 0, "Sheet1", cells)


def patch_file(source, target, old, new):
    with open(source, "rb") as f:
        data = f.read()
    assert data.count(old) == 1, (source, old)
    with open(target, "wb") as f:
        f.write(data.replace(old, new))


def lying_dimensions(workdir):
    """A five-row sheet whose size record claims 65,536 x 256."""
    wb = xlwt.Workbook(encoding="utf-8")
    ws = wb.add_sheet("Sheet1")
    cells = {(r, c): "r%dc%d" % (r, c) for r in range(5) for c in range(2)}
    write_cells(ws, cells, {})
    source = os.path.join(workdir, "five.xls")
    wb.save(source)
    old = struct.pack("<HHIIHHH", 0x0200, 14, 0, 5, 0, 2, 0)
    new = struct.pack("<HHIIHHH", 0x0200, 14, 0, 65536, 0, 256, 0)
    name = "lying_dimensions.xls"
    patch_file(source, os.path.join(OUT, name), old, new)
    expect_sheet(name, 0, "Sheet1", cells)


def empty_sheet():
    wb = xlwt.Workbook(encoding="utf-8")
    wb.add_sheet("空表")
    wb.add_sheet("Sheet2").write(0, 0, "x")
    name = "xlwt_empty_sheet.xls"
    wb.save(os.path.join(OUT, name))
    expect_sheet(name, 0, "空表", {})
    expect_sheet(name, 1, "Sheet2", {(0, 0): "x"})


def encrypted(workdir):
    """xlwt writes no encrypted workbook: its WRITEACCESS record (112 bytes)
    becomes a FILEPASS record of the same size (RC4, then zeros), so no
    offset moves."""
    wb = xlwt.Workbook(encoding="utf-8")
    wb.add_sheet("Sheet1").write(0, 0, "secret")
    source = os.path.join(workdir, "plain.xls")
    wb.save(source)
    with open(source, "rb") as f:
        data = f.read()
    at = data.find(struct.pack("<HH", 0x005C, 112))
    assert at > 0
    filepass = struct.pack("<HHHHH", 0x002F, 112, 1, 1, 1) + b"\x11" * 48 + b"\x00" * 58
    name = "encrypted.xls"
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data[:at] + filepass + data[at + 116:])
    EXPECTED.append("\t".join([name, "refused", "kEncrypted"]))


def check_with_xlrd():
    """The BIFF8 files as xlrd reads them agree with the expected cells
    (xlrd cannot read gnumeric's BIFF7 texts, so that one is left out)."""
    wanted = {}
    for line in EXPECTED:
        parts = line.split("\t")
        if parts[2] == "cell":
            wanted.setdefault((parts[0], int(parts[1])), {})[(int(parts[3]), int(parts[4]))] = parts[5]
    for (name, sheet), cells in wanted.items():
        if name.startswith("gnumeric_biff7"):
            continue
        book = xlrd.open_workbook(os.path.join(OUT, name))
        s = book.sheet_by_index(sheet)
        for (r, c), kind in cells.items():
            cell = s.cell(r, c)
            expected_type = {"text": xlrd.XL_CELL_TEXT, "number": xlrd.XL_CELL_NUMBER,
                             "boolean": xlrd.XL_CELL_BOOLEAN, "datetime": xlrd.XL_CELL_DATE}[kind]
            assert cell.ctype == expected_type, (name, sheet, r, c, cell, kind)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_fixtures.py PATH/TO/xls-tool")
    workdir = tempfile.mkdtemp()
    try:
        typed_cells()
        register_sheet()
        import_sheet()
        dates(False)
        dates(True)
        long_texts()
        gnumeric(False, workdir)
        gnumeric(True, workdir)
        gnumeric_biff7_long_texts(workdir)
        ours(sys.argv[1], workdir)
        lying_dimensions(workdir)
        empty_sheet()
        encrypted(workdir)
        check_with_xlrd()
    finally:
        shutil.rmtree(workdir)
    with open(os.path.join(OUT, "xls_expected.tsv"), "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(EXPECTED) + "\n")


if __name__ == "__main__":
    main()
