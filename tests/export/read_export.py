#!/usr/bin/env python3
"""Reads a file written by the program's export back with independent parsers.

Usage: read_export.py FORMAT PATH, FORMAT one of xls, txt, csv, htm, rtf.
Prints the contents as JSON on standard output; a file that does not parse is an error
(message on standard error, exit status 1).
"""
import csv
import html.parser
import io
import json
import re
import struct
import sys


def container_problems(data):
    """What a strict reader of OLE2 compound files would object to."""
    problems = []
    if data[:8] != bytes.fromhex("D0CF11E0A1B11AE1"):
        return ["no compound file signature"]
    (minor, major, order, shift, mini_shift) = struct.unpack_from("<5H", data, 24)
    (dir_sectors, fat_count, dir_start, _, cutoff, minifat_start, minifat_count, difat_start,
     difat_count) = struct.unpack_from("<9I", data, 40)
    if (major, order, shift, mini_shift, cutoff, dir_sectors) != (3, 0xFFFE, 9, 6, 4096, 0):
        problems.append("header fields")
    if (len(data) - 512) % 512:
        problems.append("file is not whole sectors")
    sectors = (len(data) - 512) // 512

    def sector(n):
        return data[512 + 512 * n: 1024 + 512 * n]

    fat_sectors = list(struct.unpack_from("<109I", data, 76))
    difat_seen = []
    n = difat_start
    while n != 0xFFFFFFFE and len(difat_seen) <= difat_count:
        if n >= sectors:
            problems.append("DIFAT chain leaves the file")
            break
        difat_seen.append(n)
        entries = struct.unpack("<128I", sector(n))
        fat_sectors += entries[:127]
        n = entries[127]
    if len(difat_seen) != difat_count:
        problems.append("DIFAT sector count")
    used = [f for f in fat_sectors if f != 0xFFFFFFFF]
    if used != fat_sectors[:len(used)] or len(used) != fat_count:
        problems.append("FAT sector list")
    fat = []
    for f in used:
        fat += struct.unpack("<128I", sector(f))
    if len(fat) < sectors:
        problems.append("FAT does not cover the file")
        return problems
    for f in used:
        if fat[f] != 0xFFFFFFFD:
            problems.append("FAT sector %d not marked" % f)
    for d in difat_seen:
        if fat[d] != 0xFFFFFFFC:
            problems.append("DIFAT sector %d not marked" % d)
    if any(e != 0xFFFFFFFF for e in fat[sectors:]):
        problems.append("FAT entries beyond the file")

    def chain(start):
        out, n = [], start
        while n != 0xFFFFFFFE:
            if n >= sectors or n in out:
                problems.append("broken chain from %d" % start)
                break
            out.append(n)
            n = fat[n]
        return out

    directory = b"".join(sector(n) for n in chain(dir_start))
    streams = {}
    for i in range(len(directory) // 128):
        entry = directory[128 * i: 128 * (i + 1)]
        name_len = struct.unpack_from("<H", entry, 64)[0]
        kind = entry[66]
        if kind == 0:
            continue
        name = entry[:max(0, name_len - 2)].decode("utf-16-le")
        start, size, size_high = struct.unpack_from("<3I", entry, 116)
        if size_high:
            problems.append("stream size above 4 GB in a version 3 file")
        streams[name] = (kind, start, size)
    if streams.get("Root Entry", (0,))[0] != 5:
        problems.append("no root entry")
    if minifat_count or streams.get("Root Entry", (5, 0xFFFFFFFE, 0))[2]:
        problems.append("unexpected mini-stream")
    workbook = streams.get("Workbook")
    if not workbook or workbook[0] != 2:
        problems.append("no Workbook stream")
    elif workbook[2] < cutoff:
        problems.append("Workbook stream belongs in the mini-stream")
    elif len(chain(workbook[1])) != (workbook[2] + 511) // 512:
        problems.append("Workbook chain length")
    return problems


def read_xls(path):
    import xlrd  # Debian's python3-xlrd

    log = io.StringIO()
    book = xlrd.open_workbook(path, logfile=log, verbosity=0, formatting_info=True)
    sheets = []
    for sheet in book.sheets():
        rows = []
        for r in range(sheet.nrows):
            row = []
            for c in range(sheet.ncols):
                cell = sheet.cell(r, c)
                kind = cell.ctype
                if kind in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                    row.append(None)
                elif kind == xlrd.XL_CELL_TEXT:
                    row.append({"text": cell.value})
                elif kind == xlrd.XL_CELL_NUMBER:
                    row.append({"number": cell.value})
                elif kind == xlrd.XL_CELL_DATE:
                    parts = xlrd.xldate_as_tuple(cell.value, book.datemode)
                    row.append({"date": "%04d-%02d-%02d %02d:%02d:%02d" % parts})
                elif kind == xlrd.XL_CELL_BOOLEAN:
                    row.append({"bool": bool(cell.value)})
                else:
                    row.append({"other": repr(cell.value)})
            rows.append(row)
        bold_titles = all(
            book.font_list[book.xf_list[sheet.cell_xf_index(0, c)].font_index].bold
            for c in range(sheet.ncols))
        sheets.append({"name": sheet.name, "rows": rows, "boldTitles": bold_titles})
    return {"log": log.getvalue(), "container": container_problems(open(path, "rb").read()), "sheets": sheets}


def read_delimited(path, delimiter):
    data = open(path, "rb").read()
    bom = data.startswith(b"\xef\xbb\xbf")
    text = data.decode("utf-8-sig")
    rows = list(csv.reader(io.StringIO(text, newline=""), delimiter=delimiter, strict=True))
    # Every record ends in CR LF (quoted fields may hold other line breaks).
    crlf = text.endswith("\r\n")
    return {"bom": bom, "crlfEnd": crlf, "rows": rows}


class TableParser(html.parser.HTMLParser):
    structure = {"html", "head", "meta", "title", "style", "body", "table", "thead", "tbody", "tfoot", "tr",
                 "th", "td"}

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.section = None
        self.sections = {"thead": [], "tbody": [], "tfoot": []}
        self.row = None
        self.cell = None
        self.title = None
        self.in_title = False
        self.unexpected = []
        self.declarations = []

    def handle_decl(self, decl):
        self.declarations.append(decl)

    def handle_starttag(self, tag, attrs):
        if tag not in self.structure:
            self.unexpected.append(tag)
        if tag == "meta":
            self.charset = dict(attrs).get("charset")
        if tag == "title":
            self.in_title = True
            self.title = ""
        if tag in self.sections:
            self.section = tag
        elif tag == "tr":
            self.row = []
        elif tag in ("td", "th"):
            self.cell = ""

    def handle_endtag(self, tag):
        if tag not in self.structure:
            self.unexpected.append("/" + tag)
        if tag == "title":
            self.in_title = False
        elif tag in ("td", "th"):
            self.row.append(self.cell)
            self.cell = None
        elif tag == "tr":
            self.sections[self.section].append(self.row)
            self.row = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell += data
        elif self.in_title:
            self.title += data


def read_htm(path):
    text = open(path, "rb").read().decode("utf-8", errors="strict")
    parser = TableParser()
    parser.charset = None
    parser.feed(text)
    parser.close()
    return {"declarations": parser.declarations, "charset": parser.charset, "title": parser.title,
            "head": parser.sections["thead"], "body": parser.sections["tbody"], "foot": parser.sections["tfoot"],
            "unexpected": parser.unexpected}


# The control words the export may use; anything else is an error.
RTF_IGNORED = {"rtf", "ansi", "ansicpg", "deff", "fnil", "fcharset", "f", "paperw", "paperh", "landscape",
               "margl", "margr", "margt", "margb", "plain", "fs", "b", "trgaph", "trleft", "trhdr", "clbrdrt",
               "clbrdrl", "clbrdrb", "clbrdrr", "brdrs", "brdrw"}
RTF_TOKEN = re.compile(rb"\\([a-z]+)(-?[0-9]+)? ?|\\(.)|([{}])|([\r\n])|([^\\{}\r\n]+)", re.S)


def read_rtf(path):
    data = open(path, "rb").read()
    if any(b > 0x7F for b in data):
        raise ValueError("non-ASCII byte in the RTF file")
    depth = 0
    groups = []  # per open group: [uc, skip]
    units = []   # UTF-16 code units of the text being collected
    skip_chars = 0
    paragraphs, rows, row, cellx = [], [], [], []
    in_table = False
    closed_top = False

    def text():
        return b"".join(struct.pack("<H", u) for u in units).decode("utf-16-le", errors="strict")

    pos = 0
    while pos < len(data):
        m = RTF_TOKEN.match(data, pos)
        if not m:
            raise ValueError("cannot tokenize at %d" % pos)
        pos = m.end()
        word, arg, symbol, brace, newline, chars = m.groups()
        if closed_top and not newline:
            raise ValueError("content after the document's group")
        if brace == b"{":
            groups.append(list(groups[-1]) if groups else [1, False])
            depth += 1
            continue
        if brace == b"}":
            if depth == 0:
                raise ValueError("unbalanced }")
            groups.pop()
            depth -= 1
            closed_top = depth == 0
            continue
        if newline:
            continue  # line ends in RTF source carry nothing
        if depth == 0:
            raise ValueError("content outside the document's group")
        state = groups[-1]
        if chars is not None:
            if state[1]:
                continue
            for ch in chars.decode("ascii"):
                if skip_chars:
                    skip_chars -= 1
                    continue
                units.append(ord(ch))
            continue
        if symbol is not None:
            s = symbol.decode("ascii")
            if s in "\\{}":
                if not state[1]:
                    if skip_chars:
                        skip_chars -= 1
                    else:
                        units.append(ord(s))
                continue
            raise ValueError("unexpected control symbol \\%s" % s)
        word = word.decode("ascii")
        n = int(arg) if arg is not None else None
        skip_chars = 0
        if word == "fonttbl":
            state[1] = True
        elif word == "uc":
            state[0] = n
        elif word == "u":
            if n is None or not -32768 <= n <= 32767:
                raise ValueError("\\u out of range: %r" % n)
            if not state[1]:
                units.append(n + 65536 if n < 0 else n)
            skip_chars = state[0]
        elif word == "line":
            units.append(10)
        elif word == "tab":
            units.append(9)
        elif word == "trowd":
            cellx = []
            in_table = True
        elif word == "cellx":
            cellx.append(n)
        elif word == "pard":
            in_table = False
        elif word == "intbl":
            in_table = True
        elif word == "cell":
            row.append(text())
            units = []
        elif word == "row":
            if units:
                raise ValueError("text after the last cell of a row")
            if len(row) != len(cellx) or cellx != sorted(cellx):
                raise ValueError("row has %d cells for %d cell definitions" % (len(row), len(cellx)))
            rows.append(row)
            row = []
        elif word == "par":
            if in_table:
                raise ValueError("paragraph mark inside a table")
            paragraphs.append(text())
            units = []
        elif word not in RTF_IGNORED:
            raise ValueError("unexpected control word \\%s" % word)
    if depth != 0 or not closed_top:
        raise ValueError("unbalanced braces")
    if row or units:
        raise ValueError("unfinished row or text at the end")
    return {"paragraphs": paragraphs, "rows": rows}


def main():
    kind, path = sys.argv[1], sys.argv[2]
    readers = {"xls": read_xls, "txt": lambda p: read_delimited(p, "\t"), "csv": lambda p: read_delimited(p, ","),
               "htm": read_htm, "rtf": read_rtf}
    json.dump(readers[kind](path), sys.stdout, ensure_ascii=True)


if __name__ == "__main__":
    main()
