#!/usr/bin/env python3
"""Checks the supplied content of the program (tests, library, pictures).

Usage: python3 check_content.py [content_dir]

Reads the record files in data/content, verifies that every reference
resolves and that every exam can be assembled, and prints counts.
Exit status is 0 when no errors were found, 1 otherwise.
"""

import collections
import html
import os
import re
import sys

PICTURE_LIMIT = 102400
# The question page shows its picture above the answers; a taller picture pushes the
# answers below the visible part of the page on a 1366x768 screen.
# At 1366x768 the question view of a maximised window is about 480 pixels high: the
# heading, a one-line question, a 100-pixel picture and four one-line answers fill it.
PICTURE_MAX_HEIGHT = 100
PICTURE_MAX_WIDTH = 440
PICTURE_TEXT_LIMIT = 105    # characters of a question with a picture: one line
PICTURE_ANSWER_LIMIT = 100  # characters of each of its answers: one line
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
    for name, value in [("text", record.get("text")), ("theory", record.get("theory"))] + \
            [("answer %d" % n, text) for n, (_, text) in enumerate(answers, start=1)]:
        check_markup(where, name, value, report)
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


# Texts of questions, answers and theory are HTML. These tags are what the content uses;
# anything else that starts with "<" would be swallowed by the page as unknown markup.
ALLOWED_TAGS = ("b", "i", "u", "br", "sub", "sup")
TAG = re.compile(r"<(/?)([A-Za-z0-9]*)[^<>]*>")
ENTITY = re.compile(r"&(#[0-9]+|#x[0-9A-Fa-f]+|[A-Za-z][A-Za-z0-9]*);")


def check_markup(where, what, text, report):
    """A literal <, > or & must be written as an entity; only simple tags are allowed."""
    for match in TAG.finditer(text):
        if match.group(2).lower() not in ALLOWED_TAGS:
            report.error(where, "%s: tag %r is not one of %s"
                         % (what, match.group(0), ", ".join(ALLOWED_TAGS)))
    rest = TAG.sub("", text)
    if "<" in rest or ">" in rest:
        report.error(where, "%s: a bare < or > (write &lt; or &gt;)" % what)
    for position in (m.start() for m in re.finditer("&", text)):
        entity = ENTITY.match(text, position)
        if not entity or html.unescape(entity.group(0)) == entity.group(0):
            report.error(where, "%s: a bare & or an unknown entity (write &amp;)" % what)


def plain_text(text):
    """What the trainee reads: the text without its tags, entities decoded."""
    return html.unescape(TAG.sub("", text)).strip()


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


def png_size(path):
    """Width and height from a PNG's header, or None for any other file."""
    with open(path, "rb") as stream:
        head = stream.read(24)
    if len(head) < 24 or head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big")


WORD = re.compile(r"[0-9A-Za-zА-Яа-яЁё]+")


def word_stems(text, length=5):
    """Lower-case beginnings of the longer words: enough to match Russian word forms."""
    return {w.lower()[:length] for w in WORD.findall(plain_text(text)) if len(w) >= length}


def svg_texts(path):
    with open(path, encoding="utf-8") as stream:
        svg = stream.read()
    texts = re.findall(r"<text[^>]*>(.*?)</text>", svg, re.S)
    return " ".join(html.unescape(re.sub(r"<[^>]+>", " ", t)) for t in texts)


def check_picture_shows_no_answer(question, svg_path, report):
    """A picture shows the situation: it must not print a word that only the right
    answer has (the words of the question and of the wrong answers are fair)."""
    others = word_stems(question.record.get("text"))
    for is_right, text in question.answers:
        if not is_right:
            others |= word_stems(text)
    right = next(text for is_right, text in question.answers if is_right)
    telling = word_stems(right) - others
    printed = sorted(telling & word_stems(svg_texts(svg_path)))
    if printed:
        report.error(question.record.where(),
                     "picture %s prints words of the right answer: %s"
                     % (question.picture, ", ".join(printed)))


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
        dimensions = png_size(path)
        if dimensions is None:
            report.error("pictures", "%s is not a PNG file" % name)
        elif dimensions[0] > PICTURE_MAX_WIDTH or dimensions[1] > PICTURE_MAX_HEIGHT:
            report.error("pictures", "%s is %dx%d, at most %dx%d keeps the answers on screen"
                         % ((name,) + dimensions + (PICTURE_MAX_WIDTH, PICTURE_MAX_HEIGHT)))
        for question in questions:
            if question.picture != name:
                continue
            text = plain_text(question.record.get("text"))
            if len(text) > PICTURE_TEXT_LIMIT:
                report.error(question.record.where(), "a question with a picture has %d "
                             "characters, at most %d fit on one line above it"
                             % (len(text), PICTURE_TEXT_LIMIT))
            for _, answer in question.answers:
                if len(plain_text(answer)) > PICTURE_ANSWER_LIMIT:
                    report.error(question.record.where(), "answer %r is too long to stay on "
                                 "one line below a picture" % answer[:40])
        source = os.path.join(folder, "src", os.path.splitext(name)[0] + ".svg")
        if not os.path.isfile(source):
            report.error("pictures", "%s has no drawing %s" % (name, os.path.relpath(source, folder)))
        else:
            for question in questions:
                if question.picture == name:
                    check_picture_shows_no_answer(question, source, report)
        if count > 1:
            report.error("pictures", "%s is used by %d questions" % (name, count))
    present = sorted(n for n in os.listdir(folder) if os.path.isfile(os.path.join(folder, n)))
    for name in present:
        if name not in used:
            report.warn("pictures", "%s is not used by any question" % name)
    return used


# A trainee who picks an answer by its look, not by its sense, must do no better than
# by chance: the right answer is neither usually the longest nor usually the shortest,
# it is spread over the places, and the words that make an option sound careful or
# careless turn up in right and wrong answers alike.
LENGTH_SHARE_RANGE = (0.15, 0.30)  # chance is about a quarter
POSITION_TOLERANCE = 0.25
MARKER_MIN_OPTIONS = 10
MARKERS = (
    ("a sweeping word (всегда, никогда, только, любой…)",
     re.compile(r"\b(всегда|никогда|только|любой|любая|любое|любые|любого|любом|любую|"
                r"ничего|ничем|никак|вообще|сколько угодно|без ограничений|"
                r"не имеет значения|не ограничен[аоы]?|запрета нет|не нужн[аоы]?|ни при каких)\b",
                re.IGNORECASE)),
    ("a remark in brackets", re.compile(r"\(")),
    ("a dash", re.compile(r" — ")),
    ("a list (three or more items)", re.compile(r"[,;][^,;]+[,;]")),
)


def right_text(question):
    return next(text for is_right, text in question.answers if is_right)


def length_place(question):
    """'longest' or 'shortest' when the right answer alone is so, else None."""
    lengths = [len(plain_text(text)) for _, text in question.answers]
    right = lengths[question.right_position() - 1]
    if lengths.count(right) > 1:
        return None
    if right == max(lengths):
        return "longest"
    if right == min(lengths):
        return "shortest"
    return None


def check_length_share(where, questions, report):
    if not questions:
        return {}
    places = collections.Counter(length_place(q) for q in questions)
    low, high = LENGTH_SHARE_RANGE
    for place in ("longest", "shortest"):
        share = places[place] / len(questions)
        if not low <= share <= high:
            report.error(where, "the right answer is the %s in %d of %d questions (%.0f %%, "
                         "expected %.0f-%.0f %%)" % (place, places[place], len(questions),
                                                    100 * share, 100 * low, 100 * high))
    return places


def check_guessing(questions, exams, report):
    """Returns the figures it checked, for the summary."""
    places = check_length_share("questions", questions, report)
    for name, category, _, _, _, _, available in exams:
        pool = [q for q in questions if category in q.categories and q.subject in available]
        check_length_share("exam %r" % name, pool, report)

    expected = collections.Counter()
    for question in questions:
        for place in range(1, len(question.answers) + 1):
            expected[place] += 1 / len(question.answers)
    actual = collections.Counter(q.right_position() for q in questions)
    for place in sorted(expected):
        if abs(actual[place] - expected[place]) > POSITION_TOLERANCE * expected[place]:
            report.error("questions", "the right answer is in place %d in %d questions, "
                         "chance gives %.0f" % (place, actual[place], expected[place]))

    options = [(is_right, plain_text(text)) for q in questions for is_right, text in q.answers]
    base = sum(1 for is_right, _ in options if is_right) / len(options) if options else 0
    markers = []
    for what, pattern in MARKERS:
        marked = [is_right for is_right, text in options if pattern.search(text)]
        rights = sum(marked)
        markers.append((what, rights, len(marked)))
        if len(marked) < MARKER_MIN_OPTIONS:
            continue
        share = rights / len(marked)
        if not base / 2 <= share <= base * 2:
            report.error("questions", "%d of %d options with %s are right (%.0f %%); "
                         "chance is %.0f %%" % (rights, len(marked), what,
                                               100 * share, 100 * base))
    return places, markers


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
    places, markers = check_guessing(questions, exams, report)
    print("\nThe right answer is the longest in %d, the shortest in %d of %d questions"
          % (places.get("longest", 0), places.get("shortest", 0), len(questions)))
    for what, rights, total in markers:
        print("Options with %s: %d, right %d" % (what, total, rights))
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
