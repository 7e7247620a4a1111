#!/usr/bin/env python3
"""The content check as a reviewer relies on it: it must catch a base that can be
passed by guessing, a text that the question page would misread as markup, and a
picture that is too tall or prints the right answer.

Usage: python3 check_content_test.py CONTENT_DIR   (the folder holding check_content.py)
"""

import os
import shutil
import struct
import sys
import tempfile
import unittest
import zlib

CONTENT_DIR = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "..", "data", "content"))
sys.path.insert(0, CONTENT_DIR)
sys.dont_write_bytecode = True  # no cache files in the source tree
import check_content  # noqa: E402

SUBJECT = "Предмет"
CATEGORY = "Категория"


def png(width, height):
    """The smallest valid PNG of the given size (one grey channel, all black)."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    rows = b"".join(b"\x00" + b"\x00" * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def question(number, answers, text=None, picture=None):
    """A question record; answers are (is_right, text) in display order."""
    lines = ["subject: " + SUBJECT, "categories: " + CATEGORY,
             "text: " + (text or "Вопрос номер %d?" % number)]
    lines += ["%s: %s" % ("right" if right else "wrong", answer) for right, answer in answers]
    lines.append("theory: Первое предложение. Второе предложение.")
    if picture:
        lines.append("picture: " + picture)
    return "\n".join(lines)


# Four options whose lengths differ: words of 1, 2, 3 and 4 parts.
OPTION_TEXTS = ["Альфа", "Бета гамма", "Дельта эпсилон дзета", "Эта тета йота каппа лямбда"]


def options(right_place, right_length_rank, marker=""):
    """Four options with the right one at right_place (0-3) having the length rank
    right_length_rank (0 shortest .. 3 longest); marker is added to every wrong one."""
    texts = list(OPTION_TEXTS)
    right_text = texts.pop(right_length_rank)
    wrong = [t + marker for t in texts]
    result = wrong[:right_place] + [right_text] + wrong[right_place:]
    return [(i == right_place, t) for i, t in enumerate(result)]


class ContentFixture(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="check-content-")
        os.makedirs(os.path.join(self.dir, "questions"))
        os.makedirs(os.path.join(self.dir, "pictures", "src"))
        self.report = check_content.Report()

    def tearDown(self):
        shutil.rmtree(self.dir)

    def load(self, records):
        with open(os.path.join(self.dir, "questions", "01_subject.txt"), "w",
                  encoding="utf-8") as stream:
            stream.write("\n\n".join(records) + "\n")
        return check_content.check_questions(self.dir, [SUBJECT], [CATEGORY], self.report)

    def errors(self):
        return "\n".join(self.report.errors)


def balanced(count=40):
    """Questions in which length and place of the right answer follow no pattern."""
    return [question(n, options(n % 4, (n // 4) % 4)) for n in range(count)]


class GuessingTest(ContentFixture):
    def check(self, records):
        questions = self.load(records)
        check_content.check_guessing(questions, [], self.report)

    def test_balanced_base_passes(self):
        self.check(balanced())
        self.assertEqual(self.report.errors, [])

    def test_each_way_of_guessing_is_caught(self):
        cases = [
            # (what, records, expected words of the error)
            ("always the longest", [question(n, options(n % 4, 3)) for n in range(40)],
             "is the longest in 40 of 40"),
            ("always the shortest", [question(n, options(n % 4, 0)) for n in range(40)],
             "is the shortest in 40 of 40"),
            ("never the longest", [question(n, options(n % 4, 1 + n % 2)) for n in range(40)],
             "is the longest in 0 of 40"),
            ("always first", [question(n, options(0, n % 4)) for n in range(40)],
             "in place 1 in 40 questions"),
            ("sweeping words only in wrong options",
             [question(n, options(n % 4, (n // 4) % 4, " только так")) for n in range(40)],
             "options with a sweeping word"),
            ("remarks in brackets only in the right option",
             [question(n, [(r, t + " (уточнение)" if r else t)
                           for r, t in options(n % 4, (n // 4) % 4)]) for n in range(40)],
             "options with a remark in brackets"),
        ]
        for what, records, expected in cases:
            with self.subTest(what):
                self.report = check_content.Report()
                self.check(records)
                self.assertIn(expected, self.errors())

    def test_length_is_judged_per_exam_pool(self):
        # The whole base is balanced, but one exam's category holds only the questions
        # whose right answer is the longest.
        records = balanced()
        records += [question(100 + n, options(n % 4, 3)).replace(
            "categories: " + CATEGORY, "categories: " + CATEGORY + "; Экзаменная")
            for n in range(8)]
        with open(os.path.join(self.dir, "questions", "01_subject.txt"), "w",
                  encoding="utf-8") as stream:
            stream.write("\n\n".join(records) + "\n")
        questions = check_content.check_questions(
            self.dir, [SUBJECT], [CATEGORY, "Экзаменная"], self.report)
        exam = ("Экзамен", "Экзаменная", 10, 8, 6, 8, {SUBJECT: 8})
        check_content.check_guessing(questions, [exam], self.report)
        self.assertIn("exam 'Экзамен': the right answer is the longest in 8 of 8",
                      self.errors())

    def test_markup_and_entities_do_not_count_as_length(self):
        # "<b>" and "&lt;" make the right answer longer as typed, not as read.
        questions = self.load([question(0, [(True, "<b>Да</b> &lt;"), (False, "Нет, не так"),
                                            (False, "Может быть"), (False, "Не знаю")])])
        self.assertEqual(check_content.length_place(questions[0]), "shortest")


class MarkupTest(ContentFixture):
    def test_texts_are_checked_as_html(self):
        cases = [
            ("O<sub>2</sub> 20,9 %, CO &gt;200 ppm", None),
            ("<b>важно</b>: 2,2'-дихлордиэтилсульфид", None),
            ("давление &lt; 17 % &amp; выше", None),
            ("давление < 17 %", "a bare < or >"),
            ("стрелка -> вправо", "a bare < or >"),
            ("R&D отдел", "a bare & or an unknown entity"),
            ("&nosuchentity; текст", "a bare & or an unknown entity"),
            ("<script>alert(1)</script>", "tag '<script>'"),
            ('<font color="red">красный</font>', "tag '<font color=\"red\">'"),
        ]
        for text, expected in cases:
            with self.subTest(text):
                self.report = check_content.Report()
                check_content.check_markup("here", "text", text, self.report)
                if expected is None:
                    self.assertEqual(self.report.errors, [])
                else:
                    self.assertIn(expected, self.errors())

    def test_question_texts_answers_and_theory_are_all_checked(self):
        record = question(0, [(True, "a < b"), (False, "Нет"), (False, "Может"), (False, "Не")],
                          text="Что & где?").replace("Первое предложение.", "Первое <p> слово.")
        self.load([record])
        self.assertIn("text: a bare &", self.errors())
        self.assertIn("answer 1: a bare <", self.errors())
        self.assertIn("theory: tag '<p>'", self.errors())


class PictureTest(ContentFixture):
    def add_picture(self, name, width, height, svg_texts=()):
        with open(os.path.join(self.dir, "pictures", name), "wb") as stream:
            stream.write(png(width, height))
        texts = "".join("<text x='1' y='%d'>%s</text>" % (10 + 12 * i, t)
                        for i, t in enumerate(svg_texts))
        with open(os.path.join(self.dir, "pictures", "src", name[:-4] + ".svg"), "w",
                  encoding="utf-8") as stream:
            stream.write("<svg xmlns='http://www.w3.org/2000/svg'>%s</svg>" % texts)

    def check(self, svg_texts=(), size=(300, 100), text=None):
        self.add_picture("scene.png", size[0], size[1], svg_texts)
        answers = [(False, "Лежа на спине"), (True, "Устойчивое боковое положение"),
                   (False, "Сидя у стены"), (False, "Лежа на животе")]
        text = text or "Какое положение придают пострадавшему?"
        questions = self.load([question(0, answers, text=text, picture="scene.png")])
        check_content.check_pictures(self.dir, questions, self.report)

    def test_a_picture_of_the_situation_passes(self):
        self.check(svg_texts=["дышит", "на спине"])
        self.assertEqual(self.report.errors, [])

    def test_a_picture_that_prints_the_right_answer_is_caught(self):
        self.check(svg_texts=["Устойчивое боковое положение (вид сверху)"])
        self.assertIn("prints words of the right answer: боков, устой", self.errors())

    def test_a_picture_or_text_that_pushes_the_answers_off_the_screen_is_caught(self):
        cases = [
            ("too tall", dict(size=(300, 101)), "is 300x101, at most"),
            ("too wide", dict(size=(441, 80)), "is 441x80, at most"),
            ("question on two lines", dict(text="Очень длинный вопрос " * 6),
             "a question with a picture has 125 characters"),
        ]
        for what, arguments, expected in cases:
            with self.subTest(what):
                self.report = check_content.Report()
                shutil.rmtree(os.path.join(self.dir, "pictures"))
                os.makedirs(os.path.join(self.dir, "pictures", "src"))
                self.check(**arguments)
                self.assertIn(expected, self.errors())

    def test_a_picture_without_its_drawing_is_caught(self):
        self.check()
        os.remove(os.path.join(self.dir, "pictures", "src", "scene.svg"))
        self.report = check_content.Report()
        check_content.check_pictures(self.dir, self.load([question(
            0, [(True, "Да"), (False, "Нет"), (False, "Может")], picture="scene.png")]),
            self.report)
        self.assertIn("has no drawing src/scene.svg", self.errors())


class SuppliedContentTest(unittest.TestCase):
    def test_the_supplied_content_passes_every_check(self):
        saved = sys.argv
        sys.argv = ["check_content.py", CONTENT_DIR]
        try:
            with open(os.devnull, "w") as quiet:
                stdout, sys.stdout = sys.stdout, quiet
                try:
                    status = check_content.main()
                finally:
                    sys.stdout = stdout
        finally:
            sys.argv = saved
        self.assertEqual(status, 0, "run data/content/check_content.py to see the errors")


if __name__ == "__main__":
    unittest.main()
