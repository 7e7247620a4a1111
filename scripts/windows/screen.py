"""The screen of the virtual display as the person in front of it sees it: screenshots,
pictures found on it, clicks and keys (ImageMagick's import and xdotool)."""
import subprocess
import time


def _read_ppm(data):
    """Width, height and RGB bytes of a binary PPM."""
    parts = []
    pos = 0
    while len(parts) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos) + 1
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        parts.append(data[pos:end])
        pos = end
    assert parts[0] == b"P6" and parts[3] == b"255", "not an 8-bit binary PPM"
    width, height = int(parts[1]), int(parts[2])
    return width, height, data[pos + 1:pos + 1 + width * height * 3]


class Picture:
    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    @staticmethod
    def from_file(path):
        ppm = subprocess.run(["convert", path, "-alpha", "off", "-depth", "8", "ppm:-"],
                             check=True, capture_output=True).stdout
        return Picture(*_read_ppm(ppm))

    def row(self, y, x0=0, x1=None):
        x1 = self.width if x1 is None else x1
        start = (y * self.width + x0) * 3
        return self.rgb[start:start + (x1 - x0) * 3]

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])


def screenshot(path=None):
    """The whole screen; also saved as a PNG when a path is given."""
    ppm = subprocess.run(["import", "-silent", "-window", "root", "-depth", "8", "ppm:-"],
                         check=True, capture_output=True).stdout
    picture = Picture(*_read_ppm(ppm))
    if path:
        subprocess.run(["convert", "ppm:-", path], input=ppm, check=True)
    return picture


def find(screen, template):
    """Centres of the places where the template appears exactly, top to bottom."""
    found = []
    probe_y = template.height // 2
    probe = template.row(probe_y)
    for y in range(probe_y, screen.height - (template.height - probe_y) + 1):
        line = screen.row(y)
        start = line.find(probe)
        while start >= 0:
            if start % 3 == 0:
                x = start // 3
                top = y - probe_y
                if all(screen.row(top + ty, x, x + template.width) == template.row(ty)
                       for ty in range(0, template.height, 3)):
                    found.append((x + template.width // 2, top + template.height // 2))
            start = line.find(probe, start + 1)
    return found


def find_colour(screen, rgb, top=0, band=20):
    """The leftmost pixel of the exact colour in the first band of rows below `top` that
    holds the colour at all (the text of a row of buttons); None when there is none."""
    colour = bytes(rgb)
    first = None
    for y in range(top, screen.height):
        line = screen.row(y)
        start = line.find(colour)
        while start >= 0 and start % 3 != 0:
            start = line.find(colour, start + 1)
        if start < 0:
            continue
        if first is None:
            first = (start // 3, y)
        elif y > first[1] + band:
            break
        elif start // 3 < first[0]:
            first = (start // 3, first[1])
    return first


def wait_for(template, timeout, what, shot=None):
    """Waits until the template is on the screen; returns its first place."""
    deadline = time.time() + timeout
    while True:
        places = find(screenshot(), template)
        if places:
            return places[0]
        if time.time() > deadline:
            if shot:
                screenshot(shot)
            raise TimeoutError("%s did not appear within %d s" % (what, timeout))
        time.sleep(1)


def click(x, y):
    subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"], check=True)


def key(*names):
    subprocess.run(["xdotool", "key", *names], check=True)


def window_ids(name):
    result = subprocess.run(["xdotool", "search", "--name", name], capture_output=True, text=True)
    return result.stdout.split()
