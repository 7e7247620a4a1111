#!/usr/bin/env python3
"""Writes the seed inputs of the synchronisation input fuzzer to tests/fuzz/corpus/.

Every input is one byte that chooses how the rest is cut into received pieces (low
four bits: end of the first piece in sixteenths of the stream; high four bits: end of
the second piece in sixteenths of what follows), then the received byte stream itself.
The frames are built with Python's own zlib and CRC-32 by make_codec_fixtures.py.

The database the fuzzer runs against is built from tests/data/program-data: categories
1 and 2, subjects 1 and 2, exam 1, questions 1 and 2, operator 1, books 1 and 2 with
the documents zq_book_1.html and zq_book_2.html, no session.

Run from the repository root: python3 tools/make_fuzz_seeds.py
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_codec_fixtures import frame, header_block, rows_block  # noqa: E402

OUT_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "fuzz", "corpus")

WHOLE = 0x00      # the stream arrives in one piece
IN_THREE = 0x84   # cut at 4/16 of the stream, then at 8/16 of the rest


def message(head, rows=()):
    return frame(header_block(head), rows_block(list(rows)))


def seed(stream, split=WHOLE):
    return bytes([split]) + stream


QUESTION_TEXT = ("Пострадавший без сознания, дыхание отсутствует. Что делает спасатель "
                 "в первую очередь? Укажите действие, с которого начинают сердечно-лёгочную "
                 "реанимацию, и объясните, почему нельзя терять время.")
THEORY_TEXT = ("Реанимацию начинают с 30 компрессий грудной клетки на глубину 5–6 см с "
               "частотой 100–120 в минуту; затем делают 2 вдоха. Врач О'Нил называет это "
               "правилом «не останавливайся».")


def build_seeds():
    seeds = {}
    seeds["get_keys"] = seed(message({"target": "get_keys"}))

    # Requests for rows of every synchronised table, with and without the trailing ";".
    requests = {
        "category": "1;2", "subject": "1;2;", "exam": "1;", "question": "2;1;",
        "session": "1;", "operator": "1", "book": "1;2;",
    }
    for table, keys in requests.items():
        seeds["get_entity_" + table] = seed(
            message({"target": "get_entity", "tname": table, "keys": keys}))
    seeds["get_entity_quoted_keys"] = seed(message(
        {"target": "get_entity", "tname": "question", "keys": "1') OR ('1'='1;2'--;"}))
    seeds["get_entity_sett"] = seed(message(
        {"target": "get_entity", "tname": "sett", "keys": "1;"}))

    # Rows pushed by the server: a new question, an update of an existing category.
    seeds["set_entity_question_new"] = seed(message(
        {"target": "set_entity", "tname": "question"},
        [{"key": "500", "upd": "20261214T051403.207-0000000042", "flag_deleted": "0",
          "body": QUESTION_TEXT, "body_theory": THEORY_TEXT,
          "body_ans": "$zqBeginAnswer$1$zqBeginAnswer$Начать компрессии"
                      "$zqBeginAnswer$0$zqBeginAnswer$Дать воды",
          "arr_key_category": "1;2;", "key_subj": "1"}]))
    seeds["set_entity_category_existing"] = seed(message(
        {"target": "set_entity", "tname": "category"},
        [{"key": "1", "upd": "20261214T051500.000-0000000043", "name": "Аттестация д'Артаньяна"},
         {"key": "2", "name": "'; DROP TABLE category; --"}]))

    # Library documents: a plain file name is written into db_files, others never.
    seeds["set_entity_book_file"] = seed(message(
        {"target": "set_entity", "tname": "book"},
        [{"key": "300", "title": "Приказы", "name": "Приказ №1", "file": "zq_book_300.txt",
          "file_content": "D09FD180D0B8D0BAD0B0D0B7"}]), IN_THREE)
    seeds["set_entity_book_bad_file"] = seed(message(
        {"target": "set_entity", "tname": "book"},
        [{"key": "301", "title": "Наверх", "file": "../x", "file_content": "414243"},
         {"key": "302", "title": "Вглубь", "file": "a/b", "file_content": "444546"},
         {"key": "303", "title": "Назад", "file": "..", "file_content": "474849"}]))

    # File names that cannot name a file in db_files: not UTF-8, longer than a name
    # may be. Nothing is written, and no error box of the toolkit appears.
    seeds["set_entity_book_file_not_utf8"] = seed(message(
        {"target": "set_entity", "tname": "book"},
        [{"key": "304", "title": "Не UTF-8", "file": b"zq_book_304.tx\x8c", "file_content": "414243"}]))
    seeds["set_entity_book_file_name_too_long"] = seed(message(
        {"target": "set_entity", "tname": "book"},
        [{"key": "305", "title": "Длинное имя", "file": "zq_book_305_" + "a" * 300 + ".pdf",
          "file_content": "414243"}]))

    # Field names that must never reach a statement.
    seeds["set_entity_odd_field_names"] = seed(message(
        {"target": "set_entity", "tname": "subject"},
        [{"key": "1", "name": "Первая помощь", "bad name": "x", "na'me": "y",
          "name = name; --": "z"},
         {"key": "77", "name\"": "q", "name": "Новый предмет"}]))

    # Tables that are not synchronised are ignored.
    seeds["set_entity_sett"] = seed(message(
        {"target": "set_entity", "tname": "sett"},
        [{"param": "trg", "value": "off"}]))
    seeds["set_entity_table_injection"] = seed(message(
        {"target": "set_entity", "tname": "category; DROP TABLE x"},
        [{"key": "5", "name": "x"}]))

    # A zero byte cannot stand inside an SQL literal: such keys and rows are left out,
    # the rest of the message is handled.
    seeds["set_entity_zero_byte"] = seed(message(
        {"target": "set_entity", "tname": "category"},
        [{"key": "7\0x", "name": "Ноль в ключе"},
         {"key": "1", "name": "Ноль\0в значении"},
         {"key": "600", "name": "После нуля"}]))
    seeds["get_entity_zero_byte"] = seed(message(
        {"target": "get_entity", "tname": "category", "keys": "1\0;2;"}))

    # Stream handling: two frames in one read (in three pieces), a truncated frame
    # followed by a complete one.
    two = (message({"target": "set_entity", "tname": "exam"},
                   [{"key": "9", "name": "Спасатель 1 класса", "timeout": "30",
                     "num_questions": "2", "num_q_ok": "2", "key_category": "1",
                     "arr_key_subj": "1;2;"}]) +
           message({"target": "get_entity", "tname": "exam", "keys": "9;1;"}))
    seeds["two_frames"] = seed(two, IN_THREE)
    complete = message({"target": "get_entity", "tname": "category", "keys": "1;"})
    cut = message({"target": "set_entity", "tname": "category"}, [{"key": "40", "name": "Обрыв"}])
    seeds["truncated_frame"] = seed(cut[: len(cut) - 7] + complete)
    return seeds


def write_seeds(out_dir, seeds):
    os.makedirs(out_dir, exist_ok=True)
    for name, data in sorted(seeds.items()):
        with open(os.path.join(out_dir, "seed_" + name), "wb") as out:
            out.write(data)
    print("wrote %d seeds to %s" % (len(seeds), os.path.normpath(out_dir)))


def main():
    write_seeds(OUT_DIR, build_seeds())


if __name__ == "__main__":
    main()
