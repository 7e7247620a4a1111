#!/usr/bin/env python3
"""Writes the seed inputs of the server's input fuzzer to tests/fuzz/server-corpus/.

Every input is what one station connection sends: one byte that chooses how the rest is
cut into received pieces (as for the station's fuzzer), then the byte stream. The
scratch server knows the station "Станция" with the password "пароль станции" (see
tests/fuzz/ServerFuzzHarness.h). Frames are built with Python's own zlib and CRC-32.

Run from the repository root: python3 tools/make_server_fuzz_seeds.py
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_fuzz_seeds  # noqa: E402
from make_fuzz_seeds import IN_THREE, seed, write_seeds  # noqa: E402

OUT_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "fuzz", "server-corpus")
AUTH = {"auth_name": "Станция", "auth_password": "пароль станции"}
STAMP = "20261214T051403.207-00000000"


def message(head, rows=(), auth=AUTH):
    fields = dict(head)
    fields.update(auth)
    return make_fuzz_seeds.message(fields, rows)


def keys(report):
    head = {"target": "keys"}
    for table in ("category", "subject", "exam", "question", "session", "operator", "book"):
        entries = report.get(table, [])
        head["keys_" + table] = ";".join(str(k) for k, _ in entries)
        head["upds_" + table] = ";".join(u for _, u in entries)
    return message(head)


BASE = {
    "category": [(1, STAMP + "01"), (2, STAMP + "02")],
    "subject": [(1, STAMP + "03"), (2, STAMP + "04")],
    "exam": [(1, STAMP + "05")],
    "question": [(1, STAMP + "06"), (2, STAMP + "07")],
    "operator": [(1, STAMP + "08")],
    "book": [(1, STAMP + "09")],
    "session": [(1, STAMP + "10")],
}


def rows_of_base():
    return [
        message({"target": "set_entity", "tname": "category"},
                [{"key": "1", "upd": STAMP + "01", "flag_deleted": "0", "name": "Спасатели"},
                 {"key": "2", "upd": STAMP + "02", "flag_deleted": "0", "name": "Водители д'Артаньяна"}]),
        message({"target": "set_entity", "tname": "subject"},
                [{"key": "1", "upd": STAMP + "03", "flag_deleted": "0", "name": "Первая помощь"},
                 {"key": "2", "upd": STAMP + "04", "flag_deleted": "0", "name": "Высота"}]),
        message({"target": "set_entity", "tname": "exam"},
                [{"key": "1", "upd": STAMP + "05", "flag_deleted": "0", "name": "Спасатель",
                  "key_category": "1", "arr_key_subj": "1;2;", "timeout": "10"}]),
        message({"target": "set_entity", "tname": "question"},
                [{"key": "1", "upd": STAMP + "06", "flag_deleted": "0", "body": "Вопрос",
                  "key_subj": "1", "arr_key_category": "1;2;"},
                 {"key": "2", "upd": STAMP + "07", "flag_deleted": "0", "body": "Второй",
                  "key_subj": "2", "arr_key_category": "2;"}]),
        message({"target": "set_entity", "tname": "operator"},
                [{"key": "1", "upd": STAMP + "08", "flag_deleted": "0", "name": "Администратор"}]),
        message({"target": "set_entity", "tname": "book"},
                [{"key": "1", "upd": STAMP + "09", "flag_deleted": "0", "title": "Законы",
                  "name": "О спасателях", "file": "zq_book_1.html", "file_content": "3C623E6C61773C2F623E"}]),
        message({"target": "set_entity", "tname": "session"},
                [{"key": "1", "upd": STAMP + "10", "flag_deleted": "0", "user_name": "Иванов И.И.",
                  "date_begin": "2461388.9", "date_end": "2461388.91", "status": "1", "name_exam": "<b>С</b>"}]),
    ]


def build_seeds():
    seeds = {}
    hello = message({"target": "set_name", "name": "Станция", "password": "пароль станции"})
    seeds["station_first_exchange"] = seed(hello + keys(BASE) + b"".join(rows_of_base()), IN_THREE)
    seeds["station_in_step"] = seed(keys(BASE))
    changed = dict(BASE)
    changed["question"] = [(1, STAMP + "06"), (2, "20261215T000000.000-0000000099"), (7, "x")]
    seeds["station_changes_and_new_rows"] = seed(keys(changed) + message(
        {"target": "set_entity", "tname": "question"},
        [{"key": "2", "upd": "20261215T000000.000-0000000099", "flag_deleted": "1", "body": "Удалён",
          "key_subj": "9", "arr_key_category": "1;x;;2"},
         {"key": "7", "upd": "x", "body": "Новый", "key_subj": "2"}]))
    seeds["station_reinstalled"] = seed(keys({"category": BASE["category"]}))
    seeds["keys_unpaired"] = seed(message({"target": "keys", "keys_category": "1;2;3", "upds_category": "a;b",
                                           "keys_book": "0;-1;01;99999999999999999999", "upds_book": "a;b;c;d"}))
    seeds["wrong_password"] = seed(message({"target": "keys"}, auth={"auth_name": "Станция",
                                                                      "auth_password": "угадал?"}))
    seeds["unknown_station"] = seed(message({"target": "keys"}, auth={"auth_name": "Чужая",
                                                                       "auth_password": "пароль станции"}))
    seeds["no_auth"] = seed(make_fuzz_seeds.message({"target": "keys"}))
    seeds["name_changes_mid_connection"] = seed(keys(BASE) + message(
        {"target": "keys"}, auth={"auth_name": "Другая", "auth_password": "пароль станции"}))
    seeds["book_paths"] = seed(keys({"book": [(5, "a"), (6, "b")]}) + message(
        {"target": "set_entity", "tname": "book"},
        [{"key": "5", "upd": "a", "file": "../../etc/passwd", "file_content": "414243"},
         {"key": "6", "upd": "b", "file": "zq_book_6.pdf", "file_content": "41424"}]))
    seeds["unsolicited_rows"] = seed(message({"target": "set_entity", "tname": "category"},
                                             [{"key": "500", "upd": "z", "name": "Без спроса"}]))
    seeds["odd_tables_and_targets"] = seed(
        message({"target": "set_entity", "tname": "sett"}, [{"param": "trg", "value": "off"}]) +
        message({"target": "get_entity", "tname": "question", "keys": "1;"}) +
        message({"target": "get_keys"}))
    return seeds


def main():
    write_seeds(OUT_DIR, build_seeds())


if __name__ == "__main__":
    main()
