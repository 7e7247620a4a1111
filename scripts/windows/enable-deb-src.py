#!/usr/bin/env python3
"""Lets apt fetch Debian's source packages (apt-get source).

Every Debian entry of the system's source lists that names only binary packages gets the
source type too, on the same address, suites, components and signing key. The entry is
changed in place rather than copied: apt refuses the whole list when two entries for one
address disagree on their key setting, so a second entry is a risk that a change of the
one entry avoids. Prints "changed" when it changed a file, "unchanged" otherwise.
"""
import glob
import re
import sys

DEBIAN_ADDRESS = re.compile(r"^[a-z+]+://[^/]*debian\.org/")


def is_debian(uri):
    return bool(DEBIAN_ADDRESS.match(uri))


def mend_deb822(text):
    """Adds deb-src to the Types of every enabled Debian stanza of a .sources file."""
    stanzas = re.split(r"(\n\s*\n)", text)
    changed = False
    for i in range(0, len(stanzas), 2):
        stanza = stanzas[i]
        fields = {}
        for line in stanza.splitlines():
            m = re.match(r"^([A-Za-z-]+):\s*(.*)$", line)
            if m:
                fields[m.group(1).lower()] = m.group(2).strip()
        types = fields.get("types", "").split()
        uris = fields.get("uris", "").split()
        if fields.get("enabled", "yes").lower() == "no":
            continue
        if "deb" not in types or "deb-src" in types or not any(is_debian(u) for u in uris):
            continue
        stanzas[i] = re.sub(r"(?mi)^(Types:[^\n]*?)\s*$", r"\1 deb-src", stanza, count=1)
        changed = True
    return "".join(stanzas), changed


def mend_one_line(text):
    """Adds a deb-src line beside every Debian deb line of a .list file that lacks one."""
    lines = text.splitlines()
    sources = {l.strip()[len("deb-src"):].strip() for l in lines if l.strip().startswith("deb-src")}
    out, changed = [], False
    for line in lines:
        out.append(line)
        stripped = line.strip()
        if not stripped.startswith("deb "):
            continue
        rest = stripped[len("deb "):].strip()
        uri = re.sub(r"^\[[^\]]*\]\s*", "", rest).split()[0]
        if is_debian(uri) and rest not in sources:
            out.append("deb-src " + rest)
            sources.add(rest)
            changed = True
    return "\n".join(out) + "\n", changed


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "/etc/apt"
    files = [root + "/sources.list"] + sorted(glob.glob(root + "/sources.list.d/*.list"))
    deb822 = sorted(glob.glob(root + "/sources.list.d/*.sources"))
    any_changed = False
    for path, mend in [(f, mend_one_line) for f in files] + [(f, mend_deb822) for f in deb822]:
        try:
            with open(path, encoding="utf-8") as f:
                text = f.read()
        except FileNotFoundError:
            continue
        new_text, changed = mend(text)
        if changed:
            with open(path, "w", encoding="utf-8") as f:
                f.write(new_text)
            any_changed = True
    print("changed" if any_changed else "unchanged")


if __name__ == "__main__":
    main()
