#!/usr/bin/env python3
"""Checks the supplied content of the program (tests, library, pictures).

Usage: python3 check_content.py [content_dir]

Reads the record files in data/content, verifies that every reference
resolves and that every exam can be assembled, and prints counts.
Exit status is 0 when no errors were found, 1 otherwise.
"""

import collections
import os
import re
import sys

PICTURE_LIMIT = 102400
QUESTION_FIELDS = ("subject", "categories", "text")
ANSWER_FIELDS = ("right", "wrong")


class Record:
    def __init__(self, path, line):
        self.path = path
        self.line = line
        self.fields = []  # list of [name, value] in file order

    def get(self, name):
        for key, value in self.fields:
            if key == name:
                return value
        return None

    def count(self, name):
        return sum(1 for key, _ in self.fields if key == name)

    def where(self):
        return "%s:%d" % (os.path.basename(self.path), self.line)


class Report:
    def __init__(self):
        self.errors = []
        self.warnings = []

    def error(self, where, message):
        self.errors.append("%s: %s" % (where, message))

    def warn(self, where, message):
        self.warnings.append("%s: %s" % (where, message))


FIELD_LINE = re.compile(r"^([a-z]+): (.*)$")


def parse_records(path, report):
    """Splits a file into records of `field: value` lines."""
    records = []
    current = None
    if not os.path.isfile(path):
        report.error(os.path.basename(path), "file is missing")
        return records
    with open(path, encoding="utf-8") as stream:
        text = stream.read()
    if text.startswith("\ufeff"):
        report.error(path, "file starts with a byte order mark")
        text = text[1:]
    for number, raw in enumerate(text.split("\n"), start=1):
        line = raw.rstrip("\r")
        if line.strip() == "":
            current = None
            continue
        if line.startswith("#"):
            continue
        if line[0] in " \t":
            if current is None or not current.fields:
                report.error("%s:%d" % (os.path.basename(path), number),
                             "continuation line without a field before it")
                continue
            current.fields[-1][1] += "\n" + line.strip()
            continue
        match = FIELD_LINE.match(line)
        if not match:
            report.error("%s:%d" % (os.path.basename(path), number),
                         "not a `field: value` line: %r" % line[:60])
            continue
        if current is None:
            current = Record(path, number)
            records.append(current)
        current.fields.append([match.group(1), match.group(2)])
    return records


def split_list(value):
    return [item.strip() for item in value.split(";") if item.strip()]


def check_known_fields(record, allowed, report):
    for key, _ in record.fields:
        if key not in allowed:
            report.error(record.where(), "unknown field %r" % key)


def check_single_fields(record, required, report):
    ok = True
    for name in required:
        count = record.count(name)
        if count != 1:
            report.error(record.where(), "field %r appears %d times" % (name, count))
            ok = False
        elif not record.get(name).strip():
            report.error(record.where(), "field %r is empty" % name)
            ok = False
    return ok


def load_names(path, report, what):
    names = []
    for record in parse_records(path, report):
        check_known_fields(record, ("name",), report)
        if check_single_fields(record, ("name",), report):
            names.append(record.get("name"))
    duplicates = [n for n, c in collections.Counter(names).items() if c > 1]
    for name in duplicates:
        report.error(path, "%s %r is listed twice" % (what, name))
    return names


def parse_int(record, name, low, high, report):
    value = record.get(name)
    if value is None or not re.fullmatch(r"\d+", value):
        report.error(record.where(), "%s must be a whole number" % name)
        return None
    number = int(value)
    if not low <= number <= high:
        report.error(record.where(), "%s=%d is outside %d..%d" % (name, number, low, high))
    return number


def sentence_count(text):
    plain = re.sub(r"<[^>]+>", "", text)
    return len([s for s in re.split(r"(?<=[.!?])\s+", plain.strip()) if s])


class Question:
    def __init__(self, record, subject, categories, answers, picture):
        self.record = record
        self.subject = subject
        self.categories = categories
        self.answers = answers  # list of (is_right, text)
        self.picture = picture

    def right_position(self):
        for index, (is_right, _) in enumerate(self.answers, start=1):
            if is_right:
                return index
        return None


def check_question(record, subjects, categories, report):
    """Validates one question record; returns a Question or None."""
    where = record.where()
    check_known_fields(record, QUESTION_FIELDS + ANSWER_FIELDS + ("theory", "picture"), report)
    names = [key for key, _ in record.fields]
    # Expected order: subject, categories, text, answers..., theory, [picture].
    answers_end = 3
    while answers_end < len(names) and names[answers_end] in ANSWER_FIELDS:
        answers_end += 1
    expected_tail = ["theory"] if names[-1:] != ["picture"] else ["theory", "picture"]
    if list(names[:3]) != list(QUESTION_FIELDS) or names[answers_end:] != expected_tail:
        report.error(where, "fields are not in the order subject, categories, text, "
                            "answers, theory[, picture]: %s" % ", ".join(names))
        return None
    answers = [(key == "right", value.strip()) for key, value in record.fields[3:answers_end]]
    ok = True
    if not 3 <= len(answers) <= 4:
        report.error(where, "%d answers, expected 3 or 4" % len(answers))
        ok = False
    rights = sum(1 for is_right, _ in answers if is_right)
    if rights != 1:
        report.error(where, "%d right answers, expected exactly one" % rights)
        ok = False
    texts = [text for _, text in answers]
    if any(not text for text in texts):
        report.error(where, "empty answer text")
        ok = False
    if len(set(texts)) != len(texts):
        report.error(where, "two answers have the same text")
        ok = False
    if not record.get("text").strip():
        report.error(where, "empty question text")
        ok = False
    theory = record.get("theory").strip()
    if not theory:
        report.error(where, "empty theory")
        ok = False
    elif not 2 <= sentence_count(theory) <= 5:
        report.warn(where, "theory has %d sentences (2-5 expected)" % sentence_count(theory))
    subject = record.get("subject")
    if subject not in subjects:
        report.error(where, "unknown subject %r" % subject)
        ok = False
    question_categories = split_list(record.get("categories"))
    if not question_categories:
        report.error(where, "no categories")
        ok = False
    for name in question_categories:
        if name not in categories:
            report.error(where, "unknown category %r" % name)
            ok = False
    if len(set(question_categories)) != len(question_categories):
        report.error(where, "a category is listed twice")
    if not ok:
        return None
    return Question(record, subject, set(question_categories), answers, record.get("picture"))


def check_questions(content, subjects, categories, report):
    folder = os.path.join(content, "questions")
    questions = []
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".txt"):
            continue
        if not re.fullmatch(r"\d\d_[a-z0-9_]+\.txt", name):
            report.error(name, "question file name must look like NN_latin_name.txt")
        file_subjects = set()
        for record in parse_records(os.path.join(folder, name), report):
            question = check_question(record, subjects, categories, report)
            if question:
                questions.append(question)
                file_subjects.add(question.subject)
        if len(file_subjects) > 1:
            report.error(name, "questions of several subjects in one file: %s"
                         % "; ".join(sorted(file_subjects)))
    texts = collections.Counter(q.record.get("text").strip() for q in questions)
    for text, count in texts.items():
        if count > 1:
            report.error("questions", "question text used %d times: %r" % (count, text[:60]))
    return questions


def check_pictures(content, questions, report):
    folder = os.path.join(content, "pictures")
    used = collections.Counter(q.picture for q in questions if q.picture)
    for name, count in sorted(used.items()):
        path = os.path.join(folder, name)
        if not os.path.isfile(path):
            report.error("pictures", "picture %r does not exist" % name)
            continue
        size = os.path.getsize(path)
        if size > PICTURE_LIMIT:
            report.error("pictures", "%s is %d bytes, limit %d" % (name, size, PICTURE_LIMIT))
        if count > 1:
            report.error("pictures", "%s is used by %d questions" % (name, count))
    present = sorted(n for n in os.listdir(folder) if os.path.isfile(os.path.join(folder, n)))
    for name in present:
        if name not in used:
            report.warn("pictures", "%s is not used by any question" % name)
    return used


def check_exams(path, subjects, categories, questions, report):
    exams = []
    for record in parse_records(path, report):
        fields = ("name", "category", "timeout", "questions", "pass", "subjects")
        check_known_fields(record, fields, report)
        if not check_single_fields(record, fields, report):
            continue
        timeout = parse_int(record, "timeout", 5, 120, report)
        asked = parse_int(record, "questions", 1, 100, report)
        needed = parse_int(record, "pass", 1, 100, report)
        category = record.get("category")
        if category not in categories:
            report.error(record.where(), "unknown category %r" % category)
        exam_subjects = split_list(record.get("subjects"))
        for name in exam_subjects:
            if name not in subjects:
                report.error(record.where(), "unknown subject %r" % name)
        if asked is None or needed is None or timeout is None:
            continue
        if needed > asked:
            report.error(record.where(), "pass=%d exceeds questions=%d" % (needed, asked))
        available = {name: sum(1 for q in questions
                               if q.subject == name and category in q.categories)
                     for name in exam_subjects}
        total = sum(available.values())
        if total < asked:
            report.error(record.where(), "exam %r needs %d questions, only %d belong to %r"
                         % (record.get("name"), asked, total, category))
        exams.append((record.get("name"), category, timeout, asked, needed, total, available))
    names = [e[0] for e in exams]
    for name, count in collections.Counter(names).items():
        if count > 1:
            report.error(path, "exam %r is listed twice" % name)
    return exams


def check_books(path, db_files, report):
    books = []
    for record in parse_records(path, report):
        fields = ("title", "name", "file")
        check_known_fields(record, fields, report)
        if not check_single_fields(record, fields, report):
            continue
        file_name = record.get("file")
        if not re.fullmatch(r"[A-Za-z0-9_.-]+", file_name):
            report.error(record.where(), "file name %r is not latin" % file_name)
        full = os.path.join(db_files, file_name)
        if not os.path.isfile(full):
            report.error(record.where(), "document %r is missing in db_files" % file_name)
        else:
            check_html(full, report)
        books.append((record.get("title"), record.get("name"), file_name))
    return books


def check_html(path, report):
    with open(path, "rb") as stream:
        data = stream.read()
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError as error:
        report.error(path, "not UTF-8: %s" % error)
        return
    if '<meta charset="utf-8">' not in text.lower():
        report.error(path, 'no <meta charset="utf-8">')
    for tag in ("<html", "<body", "</html>"):
        if tag not in text.lower():
            report.error(path, "no %s tag" % tag)


def main():
    content = os.path.abspath(sys.argv[1] if len(sys.argv) > 1
                              else os.path.dirname(os.path.abspath(__file__)))
    data = os.path.dirname(content)
    report = Report()

    categories = load_names(os.path.join(content, "categories.txt"), report, "category")
    subjects = load_names(os.path.join(content, "subjects.txt"), report, "subject")
    if len(categories) < 3:
        report.error("categories.txt", "at least 3 categories expected")
    if len(subjects) != 6:
        report.error("subjects.txt", "6 subjects expected, found %d" % len(subjects))

    questions = check_questions(content, subjects, categories, report)
    pictures = check_pictures(content, questions, report)
    exams = check_exams(os.path.join(content, "exams.txt"), subjects, categories,
                        questions, report)
    books = check_books(os.path.join(content, "books.txt"),
                        os.path.join(data, "db_files"), report)
    for help_file in ("user.html", "admin_help.html"):
        path = os.path.join(data, "files", help_file)
        if os.path.isfile(path):
            check_html(path, report)
        else:
            report.error("files", "%s is missing" % help_file)

    print("Categories: %d, subjects: %d, questions: %d, pictures used: %d"
          % (len(categories), len(subjects), len(questions), len(pictures)))
    print("\nQuestions per subject (all / by category):")
    for subject in subjects:
        own = [q for q in questions if q.subject == subject]
        by_category = ", ".join("%s %d" % (c, sum(1 for q in own if c in q.categories))
                                for c in categories)
        print("  %-48s %3d  (%s)" % (subject, len(own), by_category))
    positions = collections.Counter(q.right_position() for q in questions)
    print("\nPosition of the right answer: " +
          ", ".join("%d: %d" % (p, positions[p]) for p in sorted(positions)))
    print("Answers per question: " + ", ".join(
        "%d: %d" % (n, c) for n, c in sorted(collections.Counter(
            len(q.answers) for q in questions).items())))
    print("\nExams:")
    for name, category, timeout, asked, needed, total, _ in exams:
        print("  %-22s %-28s %3d min, %3d questions, pass %3d, available %3d"
              % (name, category, timeout, asked, needed, total))
    print("\nLibrary:")
    sections = collections.OrderedDict()
    for title, name, file_name in books:
        sections.setdefault(title, []).append("%s (%s)" % (name, file_name))
    for title, names in sections.items():
        print("  %s: %d" % (title, len(names)))
        for entry in names:
            print("    - " + entry)

    for warning in report.warnings:
        print("warning: " + warning)
    for error in report.errors:
        print("error: " + error)
    print("\n%s: %d error(s), %d warning(s)"
          % ("FAILED" if report.errors else "OK", len(report.errors), len(report.warnings)))
    return 1 if report.errors else 0


if __name__ == "__main__":
    sys.exit(main())
