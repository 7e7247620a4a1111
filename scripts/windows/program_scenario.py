#!/usr/bin/env python3
"""The real tarvil.exe under Wine on the virtual display, as a trainee uses it: start with
the supplied data file to the main page, a learning test answered to its result page,
and exit. Screenshots go to the results folder.

Usage (under xvfb-run): program_scenario.py PROGRAM_FOLDER RESULTS_FOLDER
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import screen  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
WINE_RUN = os.path.join(HERE, "wine-run.sh")
START_TIMEOUT = int(os.environ.get("TARVIL_START_TIMEOUT", "600"))


def main(program, results):
    pictures = os.path.join(program, "files")
    learn = screen.Picture.from_file(os.path.join(pictures, "button_learn.png"))
    begin_learn = screen.Picture.from_file(os.path.join(pictures, "button_begin_learn.png"))
    shot = lambda name: os.path.join(results, name)

    log = open(os.path.join(results, "tarvil.log"), "w")
    process = subprocess.Popen([WINE_RUN, os.path.join(program, "tarvil.exe")], cwd=program,
                               stdout=log, stderr=subprocess.STDOUT)
    started = time.time()
    x, y = screen.wait_for(learn, START_TIMEOUT, "the main page", shot("start-failed.png"))
    print("main page after %.0f s" % (time.time() - started))
    time.sleep(2)
    screen.screenshot(shot("main-page.png"))

    x, y = click_until(x, y, begin_learn, "the list of qualifications", shot("list-failed.png"))
    screen.screenshot(shot("qualifications.png"))
    click_until_answers(x, y, shot("test-failed.png"))

    answered = 0
    calm = 0
    while calm < 2:
        time.sleep(2)
        picture = screen.screenshot()
        if answered == 0:
            screen.screenshot(shot("test-panel.png"))
        if screen.find_colour(picture, WRONG_ANSWER_HEADING) is not None:
            screen.key("Escape")  # the theory window after a wrong answer
            calm = 0
            continue
        place = screen.find_colour(picture, ANSWER_TEXT, top=picture.height // 2)
        if place is None:
            calm += 1  # no question and no theory twice in a row: the result page
            continue
        if answered > 200:
            screen.screenshot(shot("test-failed.png"))
            raise RuntimeError("no result page after %d answers" % answered)
        screen.click(place[0] + 4, place[1] + 4)
        answered += 1
        calm = 0
    print("result page after %d answers" % answered)
    screen.screenshot(shot("result-page.png"))

    # Closing the main window: the closing sequence writes the data file back.
    screen.key("alt+F4")
    try:
        code = process.wait(timeout=300)
    except subprocess.TimeoutExpired:
        screen.screenshot(shot("exit-failed.png"))
        process.kill()
        raise RuntimeError("tarvil.exe did not end after its window was closed")
    if code != 0:
        raise RuntimeError("tarvil.exe ended with status %d" % code)
    print("tarvil.exe ended normally")


def click_until(x, y, template, what, failure_shot, timeout=120, retry_after=15):
    """Clicks until the template appears: right after the start a click can reach the
    window before Wine lets it take input, and it is then lost."""
    deadline = time.time() + timeout
    while True:
        screen.click(x, y)
        try:
            return screen.wait_for(template, min(retry_after, max(1, deadline - time.time())), what)
        except TimeoutError:
            if time.time() >= deadline:
                screen.screenshot(failure_shot)
                raise


def click_until_answers(x, y, failure_shot, timeout=120, retry_after=15):
    """Clicks until the answer buttons of the test panel appear."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        screen.click(x, y)
        wait_until = min(deadline, time.time() + retry_after)
        while time.time() < wait_until:
            picture = screen.screenshot()
            if screen.find_colour(picture, ANSWER_TEXT, top=picture.height // 2) is not None:
                return
            time.sleep(1)
    screen.screenshot(failure_shot)
    raise RuntimeError("the test did not start within %d s" % timeout)


ANSWER_TEXT = (200, 0, 0)  # the colour of the answer buttons' labels
WRONG_ANSWER_HEADING = (170, 0, 0)  # "Ответ неверный" of the theory window


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
