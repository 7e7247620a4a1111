#!/usr/bin/env python3
"""Writes the network frame fixtures of tests/data/codec/.

The frames are built here from the frame layout alone, with Python's own zlib and
CRC-32, so that the codec's tests compare it with data it did not produce itself.
Run from the repository root: python3 tools/make_codec_fixtures.py

Frame: 40-byte frame header, compressed header block, compressed rows block.
  0 marker = CRC-32 of the key    4 CRC-32 of bytes 8..39
  8 compressed header length H   12 CRC-32 of compressed header
 16 compressed rows length R     20 CRC-32 of compressed rows
 24 format byte                  25 reserved (7 zero bytes)
 32 header block length          36 rows block length (both before compression)
Header block: per field in key order [k:1][v:4 signed][name][value].
Rows block: [block length:4][row count:4] then per non-empty field, row after row,
[1 if first of its row else 0][k:1][v:4][name][value]. Integers are little-endian.

good_*.frame   messages as the program itself sends them (its encoder's frames must
               inflate to the very same blocks; the compressed bytes may differ) and
               what the receiver must make of them;
peer_*.frame   frames the program never sends but must read as the layout says;
bad_*.frame    damaged or unsafe frames the receiver must skip.
"""

import binascii
import os
import struct
import zlib

KEY = b"TarvilSyncFrame"
MARKER = binascii.crc32(KEY)
OUT_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "codec")


def u8(name):
    return name.encode("utf-8") if isinstance(name, str) else name


def header_entry(name, value, value_length=None):
    name, value = u8(name), u8(value)
    length = len(value) if value_length is None else value_length
    return struct.pack("<Bi", len(name), length) + name + value


def header_block(fields):
    """fields: dict (sent in key order) or list of (name, value) pairs sent as listed."""
    pairs = sorted((u8(k), u8(v)) for k, v in fields.items()) if isinstance(fields, dict) else fields
    return b"".join(header_entry(k, v) for k, v in pairs)


def row_entry(first, name, value, value_length=None):
    name, value = u8(name), u8(value)
    length = len(value) if value_length is None else value_length
    return struct.pack("<BBi", 1 if first else 0, len(name), length) + name + value


def rows_block_raw(entries, count, length_field=None, trailing=b""):
    body = b"".join(entries)
    length = 8 + len(body) if length_field is None else length_field
    return struct.pack("<II", length, count) + body + trailing


def rows_block(rows):
    entries = []
    for row in rows:
        first = True
        for name, value in sorted((u8(k), u8(v)) for k, v in row.items()):
            if not value:
                continue
            entries.append(row_entry(first, name, value))
            first = False
    return rows_block_raw(entries, len(rows))


def frame(head, rows, fmt=1, head_z=None, rows_z=None, head_size=None, rows_size=None,
          head_z_size=None, rows_z_size=None, head_crc_xor=0, rows_crc_xor=0):
    """A frame of the two uncompressed blocks; the keyword arguments override what is
    written (compressed bytes, sizes, block checksums) while the frame header CRC stays
    correct."""
    head_z = zlib.compress(head) if head_z is None else head_z
    rows_z = zlib.compress(rows) if rows_z is None else rows_z
    fields = struct.pack(
        "<IIIIB3xIII",
        len(head_z) if head_z_size is None else head_z_size, binascii.crc32(head_z) ^ head_crc_xor,
        len(rows_z) if rows_z_size is None else rows_z_size, binascii.crc32(rows_z) ^ rows_crc_xor,
        fmt, 0,
        len(head) if head_size is None else head_size,
        len(rows) if rows_size is None else rows_size)
    assert len(fields) == 32
    return struct.pack("<II", MARKER, binascii.crc32(fields)) + fields + head_z + rows_z


def flip_bit(data, offset, bit=0):
    data = bytearray(data)
    data[offset] ^= 1 << bit
    return bytes(data)


# --- Messages the program sends ------------------------------------------------------

GET_KEYS = ({"target": "get_keys"}, [])

EMPTY_VALUES = (
    {"target": "put_rows", "tname": "operators", "filter": ""},
    [
        {"id": "1", "name": "Иванов", "phone": ""},
        {"id": "", "name": "", "phone": ""},
        {"id": "3", "name": "", "phone": "+7 900 000-00-00"},
    ],
)

SET_ENTITY = (
    {"target": "set_entity", "tname": "question", "version": "7"},
    [
        {"id": "101", "text": "Каковы признаки остановки сердца?", "category": "Первая помощь"},
        {"id": "102", "text": "Порядок действий при ожоге кислотой", "category": "Химическая защита",
         "note": "проверено"},
        {"id": "103", "text": "Zero byte: \0 and after", "category": "Тест"},
    ],
)


def message_frame(message):
    head, rows = message
    return frame(header_block(head), rows_block(rows))


def build_fixtures():
    good_head = header_block({"target": "check"})
    good_rows = rows_block([{"a": "1"}])
    fixtures = {
        "good_get_keys": message_frame(GET_KEYS),
        "good_empty_values": message_frame(EMPTY_VALUES),
        "good_set_entity": message_frame(SET_ENTITY),

        # Read as the layout says although the program never writes them so.
        "peer_repeated_header_name": frame(
            header_block([(b"target", b"first"), (b"target", b"second")]), rows_block([])),
        "peer_rows_beyond_count": frame(good_head, rows_block_raw(
            [row_entry(1, "a", "1"), row_entry(1, "a", "2"), row_entry(0, "b", "3")], 1)),
        # With no rows declared the entries are not read at all.
        "peer_zero_count_with_entries": frame(good_head, rows_block_raw([row_entry(0, "a", "1")], 0)),
        "peer_empty_names_and_values": frame(good_head, rows_block_raw(
            [row_entry(1, "a", ""), row_entry(0, "b", "x"), row_entry(1, "", "y")], 2)),
        "peer_rows_trailing_bytes": frame(good_head, rows_block_raw(
            [row_entry(1, "a", "1")], 1, trailing=b"\x01\x01\x00\x00\x00\x00z")),
        "peer_format_0": frame(good_head, good_rows, fmt=0),
        "peer_format_2": frame(good_head, good_rows, fmt=2),
    }

    good = fixtures["good_set_entity"]
    h_len = struct.unpack_from("<I", good, 8)[0]
    good_head_z = zlib.compress(good_head)
    good_rows_z = zlib.compress(good_rows)
    fixtures.update({
        # Damaged on the way.
        "bad_frame_header_bit": flip_bit(good, 33, 2),
        "bad_reserved_bit": flip_bit(good, 28, 0),
        "bad_header_crc": frame(good_head, good_rows, head_crc_xor=1 << 7),
        "bad_rows_crc": frame(good_head, good_rows, rows_crc_xor=1 << 30),
        # Blocks of no bytes at all: the whole frame is its 40-byte header.
        "bad_empty_blocks": frame(good_head, good_rows, head_z=b"", rows_z=b""),
        "bad_compressed_header_bit": flip_bit(good, 40 + 3, 5),
        "bad_compressed_rows_bit": flip_bit(good, 40 + h_len + 10, 0),
        # Frame header (with a correct CRC) announcing more than 100 MiB.
        "bad_frame_too_large": frame(good_head, good_rows,
                                     head_z_size=len(good_head_z),
                                     rows_z_size=104857600 - 40 - len(good_head_z) + 1),
        # Blocks that are not zlib streams.
        "bad_header_not_zlib": frame(good_head, good_rows, head_z=b"this is not a zlib stream"),
        "bad_rows_not_zlib": frame(good_head, good_rows, rows_z=b"\x78\x9c neither is this"),
        # Declared sizes before compression that do not match the blocks.
        "bad_header_size_short": frame(good_head, good_rows, head_size=len(good_head) - 1),
        "bad_header_size_long": frame(good_head, good_rows, head_size=len(good_head) + 1),
        "bad_rows_size_short": frame(good_head, good_rows, rows_size=len(good_rows) - 1),
        "bad_rows_size_long": frame(good_head, good_rows, rows_size=len(good_rows) + 1),
        "bad_header_size_huge": frame(good_head, good_rows, head_size=0xFFFFFFFF),
        # Header entries that run past the end of their block.
        "bad_header_value_past_end": frame(
            header_entry("target", "check") + header_entry("tname", "abc", value_length=4), good_rows),
        "bad_header_name_past_end": frame(
            header_entry("target", "check") + struct.pack("<Bi", 9, 0) + b"tname", good_rows),
        "bad_header_cut_in_lengths": frame(header_entry("target", "check") + b"\x05\x01\x00", good_rows),
        # A negative length would move the reader backwards.
        "bad_header_negative_length": frame(
            header_entry("target", "check") + header_entry("", "", value_length=-5), good_rows),
        # Rows blocks that break their own rules.
        "bad_rows_too_short": frame(good_head, struct.pack("<I", 4)),
        "bad_rows_length_beyond_block": frame(good_head, rows_block_raw(
            [row_entry(1, "a", "1")], 1, length_field=8 + 8 + 1)),
        "bad_rows_value_past_length_field": frame(good_head, rows_block_raw(
            [row_entry(1, "a", "1"), row_entry(0, "b", "22")], 1, length_field=8 + 8 + 8)),
        "bad_rows_value_past_block": frame(good_head, rows_block_raw(
            [row_entry(1, "a", "1"), row_entry(0, "b", "2", value_length=2)], 1)),
        "bad_rows_cut_in_lengths": frame(good_head, rows_block_raw(
            [row_entry(1, "a", "1"), b"\x00\x01\x01"], 1)),
        "bad_rows_negative_length": frame(good_head, rows_block_raw(
            [row_entry(1, "a", "1"), row_entry(0, "", "", value_length=-6)], 1)),
        "bad_rows_first_entry_not_row_start": frame(good_head, rows_block_raw(
            [row_entry(0, "a", "1"), row_entry(1, "b", "2")], 2)),
    })
    return fixtures


def main():
    os.makedirs(OUT_DIR, exist_ok=True)
    fixtures = build_fixtures()
    for name, data in sorted(fixtures.items()):
        with open(os.path.join(OUT_DIR, name + ".frame"), "wb") as out:
            out.write(data)
    print("wrote %d fixtures to %s" % (len(fixtures), os.path.normpath(OUT_DIR)))


if __name__ == "__main__":
    main()
