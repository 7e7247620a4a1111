#!/usr/bin/env python3
"""A peer of the synchronisation protocol built on Python's zlib and CRC-32 alone.

It reads and writes single network frames so that the program's codec can be checked
against an implementation it shares no code with:

  zlib_frame_peer.py encode KEY LEVEL MESSAGE FRAME [LEVEL MESSAGE FRAME ...]
  zlib_frame_peer.py decode KEY FRAME MESSAGE [FRAME MESSAGE ...]

`encode` turns message texts into frames, LEVEL being zlib's compression level (0-9, -1
for its default); `decode` turns frames into message texts. A frame that breaks the
layout in any way gets no message text: its reason goes to stderr, and the exit status
is 1 once all the frames have been read.

Message text, one item per line, names and values as hexadecimal after an "x" (so that
an empty text is a lone "x"):
  H xNAME xVALUE   a header field
  R                a new row of the table
  F xNAME xVALUE   a field of the last row

Frame: 40-byte frame header, compressed header block, compressed rows block; integers
little-endian.
  0 marker = CRC-32 of the key    4 CRC-32 of bytes 8..39
  8 compressed header length H   12 CRC-32 of compressed header
 16 compressed rows length R     20 CRC-32 of compressed rows
 24 format byte (1)              25 reserved (7 zero bytes)
 32 header block length          36 rows block length (both before compression)
Header block: per field in key order [k:1][v:4 signed][name][value].
Rows block: [block length:4][row count:4] then per non-empty field, row after row,
[1 if first of its row else 0][k:1][v:4][name][value].
"""

import binascii
import struct
import sys
import zlib


class BadFrame(Exception):
    pass


def hex_token(data):
    return "x" + binascii.hexlify(data).decode("ascii")


def from_token(token):
    if not token.startswith("x"):
        raise ValueError("not a hexadecimal token: %r" % token)
    return binascii.unhexlify(token[1:])


def read_message(path):
    header, rows = {}, []
    with open(path, "r", encoding="ascii") as source:
        for line in source:
            parts = line.split()
            if not parts:
                continue
            if parts[0] == "H":
                header[from_token(parts[1])] = from_token(parts[2])
            elif parts[0] == "R":
                rows.append({})
            elif parts[0] == "F":
                rows[-1][from_token(parts[1])] = from_token(parts[2])
            else:
                raise ValueError("unknown line: %r" % line)
    return header, rows


def write_message(path, header, rows):
    with open(path, "w", encoding="ascii") as out:
        for name in sorted(header):
            out.write("H %s %s\n" % (hex_token(name), hex_token(header[name])))
        for row in rows:
            out.write("R\n")
            for name in sorted(row):
                out.write("F %s %s\n" % (hex_token(name), hex_token(row[name])))


def compress(data, level):
    compressor = zlib.compressobj(level)
    return compressor.compress(data) + compressor.flush()


def encode(key, level, header, rows):
    head = b"".join(struct.pack("<Bi", len(k), len(v)) + k + v for k, v in sorted(header.items()))
    entries = []
    for row in rows:
        first = 1
        for name, value in sorted(row.items()):
            if value:
                entries.append(struct.pack("<BBi", first, len(name), len(value)) + name + value)
                first = 0
    body = b"".join(entries)
    rows_block = struct.pack("<II", 8 + len(body), len(rows)) + body
    head_z, rows_z = compress(head, level), compress(rows_block, level)
    fields = struct.pack("<IIIIB3xIII", len(head_z), binascii.crc32(head_z), len(rows_z),
                         binascii.crc32(rows_z), 1, 0, len(head), len(rows_block))
    return struct.pack("<II", binascii.crc32(key), binascii.crc32(fields)) + fields + head_z + rows_z


def inflate(data, declared, what):
    inflater = zlib.decompressobj()
    try:
        block = inflater.decompress(data)
    except zlib.error as error:
        raise BadFrame("%s block: %s" % (what, error))
    if not inflater.eof or inflater.unused_data:
        raise BadFrame("%s block is not exactly one zlib stream" % what)
    if len(block) != declared:
        raise BadFrame("%s block inflates to %d bytes, %d declared" % (what, len(block), declared))
    return block


def decode(key, frame):
    if len(frame) < 40:
        raise BadFrame("shorter than a frame header")
    marker, header_crc = struct.unpack_from("<II", frame, 0)
    if marker != binascii.crc32(key):
        raise BadFrame("wrong marker")
    if header_crc != binascii.crc32(frame[8:40]):
        raise BadFrame("wrong frame header checksum")
    h_len, h_crc, r_len, r_crc, fmt = struct.unpack_from("<IIIIB", frame, 8)
    if fmt != 1 or frame[25:32] != b"\0" * 7:
        raise BadFrame("format %d or reserved bytes not zero" % fmt)
    head_size, rows_size = struct.unpack_from("<II", frame, 32)
    if len(frame) != 40 + h_len + r_len:
        raise BadFrame("frame of %d bytes, %d declared" % (len(frame), 40 + h_len + r_len))
    head_z, rows_z = frame[40:40 + h_len], frame[40 + h_len:]
    if binascii.crc32(head_z) != h_crc or binascii.crc32(rows_z) != r_crc:
        raise BadFrame("wrong block checksum")
    head = inflate(head_z, head_size, "header")
    rows_block = inflate(rows_z, rows_size, "rows")

    header, pos, names = {}, 0, []
    while pos < len(head):
        k, v = struct.unpack_from("<Bi", head, pos)
        pos += 5
        header[head[pos:pos + k]] = head[pos + k:pos + k + v]
        names.append(head[pos:pos + k])
        pos += k + v
    if pos != len(head) or names != sorted(set(names)):
        raise BadFrame("header block not in key order or cut")

    length, count = struct.unpack_from("<II", rows_block, 0)
    if length != len(rows_block):
        raise BadFrame("rows block length field %d, block of %d" % (length, len(rows_block)))
    rows, pos = [], 8
    while pos < length:
        first, k, v = struct.unpack_from("<BBi", rows_block, pos)
        pos += 6
        name, value = rows_block[pos:pos + k], rows_block[pos + k:pos + k + v]
        pos += k + v
        if first:
            rows.append({})
        elif not rows or name <= max(rows[-1]):
            raise BadFrame("row entries out of order")
        if not value or v < 0:
            raise BadFrame("empty value sent in the table")
        rows[-1][name] = value
    if pos != length or len(rows) > count:
        raise BadFrame("rows block cut or with more rows than counted")
    return header, rows


def main(arguments):
    if len(arguments) >= 5 and arguments[0] == "encode" and (len(arguments) - 2) % 3 == 0:
        key = arguments[1].encode("utf-8")
        for at in range(2, len(arguments), 3):
            level, message, frame_path = arguments[at:at + 3]
            header, rows = read_message(message)
            with open(frame_path, "wb") as out:
                out.write(encode(key, int(level), header, rows))
        return 0
    if len(arguments) >= 4 and arguments[0] == "decode" and len(arguments) % 2 == 0:
        key = arguments[1].encode("utf-8")
        status = 0
        for at in range(2, len(arguments), 2):
            frame_path, message = arguments[at:at + 2]
            with open(frame_path, "rb") as source:
                frame = source.read()
            try:
                header, rows = decode(key, frame)
            except (BadFrame, struct.error) as error:
                sys.stderr.write("%s: bad frame: %s\n" % (frame_path, error))
                status = 1
                continue
            write_message(message, header, rows)
        return status
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
