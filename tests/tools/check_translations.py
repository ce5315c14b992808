#!/usr/bin/env python3
"""Checks that every translatable text of each deliverable has a finished Russian translation.

Usage: check_translations.py LUPDATE SOURCE_DIR

For each committed translation file and the folders whose texts it translates, runs lupdate over
those folders into a temporary file (the committed file is never touched) and fails for:
- a (context, source) pair that the committed file lacks, leaves empty or unfinished, or translates
  with another set of %1, %2... and %n place markers;
- a translation whose leading or trailing blanks differ from its source's;
- a source with one mnemonic "&" (not "&&") whose translation has not exactly one;
- a translation equal to its source, unless SAME_AS_SOURCE names it;
- a message of the committed file that the sources no longer have, or one marked obsolete or vanished;
- a (context, source) pair in both files that the two translate differently;
- any warning lupdate prints while scanning (a tr() in a class without Q_OBJECT, say, is filed under
  the class but looked up under its base class at run time, so it would never translate).
"""
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

# (committed file, folders of the sources it translates): the program, and the shell extension module
# with the foundation it is built from.
TRANSLATIONS = [
    ("resources/lang/Tomlivar_ru.ts", ["platform", "common", "fileops", "archive", "dialogs", "app"]),
    ("resources/lang/TomlivarSh_ru.ts", ["platform", "common", "shellext"]),
]

# Texts that read the same in Russian: (context, source).
SAME_AS_SOURCE = {
    ("MainWindow", "Tomlivar"),
}

PLACE_MARKER = re.compile(r"%(\d+|n)")
LEADING_BLANKS = re.compile(r"^\s*")
TRAILING_BLANKS = re.compile(r"\s*$")


def messages(ts_path):
    """Maps (context, source) to the message's translation element."""
    result = {}
    root = ET.parse(ts_path).getroot()
    for context in root.iter("context"):
        name = context.findtext("name", default="")
        for message in context.iter("message"):
            source = message.findtext("source", default="")
            result[(name, source)] = message.find("translation")
    return result


def translation_texts(translation):
    forms = translation.findall("numerusform")
    if forms:
        return [form.text or "" for form in forms]
    return [translation.text or ""]


def mnemonics(text):
    """The number of mnemonic marks: single "&", with "&&" standing for a plain ampersand."""
    return len(re.findall(r"&(?!&)", text.replace("&&", "")))


def scan(lupdate, source_dir, folder_names):
    """The messages lupdate finds in the folders, and the warnings it prints on the way."""
    folders = [os.path.join(source_dir, f) for f in folder_names if os.path.isdir(os.path.join(source_dir, f))]
    with tempfile.TemporaryDirectory() as tmp:
        scanned = os.path.join(tmp, "scan_ru.ts")
        run = subprocess.run([lupdate, "-silent", "-locations", "none", *folders, "-ts", scanned],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, check=True)
        warnings = [line for line in (run.stdout + run.stderr).splitlines() if line.strip()]
        return messages(scanned), warnings


def check_message(key, pair, translation):
    """The faults of one wanted message, (context, source), in the committed file."""
    source = pair[1]
    if translation is None:
        return [f"missing: {key}"]
    kind = translation.get("type", "")
    texts = translation_texts(translation)
    if kind in ("unfinished", "obsolete", "vanished") or not all(t.strip() for t in texts):
        return [f"not translated: {key}"]
    faults = []
    source_markers = sorted(set(PLACE_MARKER.findall(source)))
    source_leading = LEADING_BLANKS.search(source).group()
    source_trailing = TRAILING_BLANKS.search(source).group()
    for text in texts:
        if sorted(set(PLACE_MARKER.findall(text))) != source_markers:
            faults.append(f"place markers differ: {key} -> {text!r}")
        if (LEADING_BLANKS.search(text).group() != source_leading or
                TRAILING_BLANKS.search(text).group() != source_trailing):
            faults.append(f"blanks at the ends differ: {key} -> {text!r}")
        if mnemonics(source) == 1 and mnemonics(text) != 1:
            faults.append(f"not exactly one mnemonic: {key} -> {text!r}")
        if text == source and pair not in SAME_AS_SOURCE:
            faults.append(f"same as the source: {key}")
    return faults


def check(lupdate, source_dir, committed, folder_names):
    """The faults of one committed file, its finished translations and the number of texts checked."""
    wanted, warnings = scan(lupdate, source_dir, folder_names)
    have = messages(os.path.join(source_dir, committed))

    faults = [f"lupdate warning for {committed}: {line}" for line in warnings]
    for (context, source), _ in sorted(wanted.items()):
        key = f"{committed}: [{context}] {source!r}"
        faults += check_message(key, (context, source), have.get((context, source)))
    for (context, source), translation in sorted(have.items()):
        if (context, source) not in wanted:
            faults.append(f"no longer in the sources: {committed}: [{context}] {source!r}")
        elif translation.get("type", "") in ("obsolete", "vanished"):
            faults.append(f"marked {translation.get('type')}: {committed}: [{context}] {source!r}")
    finished = {pair: translation_texts(t) for pair, t in have.items() if not t.get("type")}
    return faults, finished, len(wanted)


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    lupdate, source_dir = sys.argv[1:]
    faults = []
    checked = 0
    finished_by_file = {}
    for committed, folder_names in TRANSLATIONS:
        found, finished, count = check(lupdate, source_dir, committed, folder_names)
        faults += found
        finished_by_file[committed] = finished
        checked += count
    # One text, one translation, whichever deliverable shows it.
    (first, first_texts), (second, second_texts) = finished_by_file.items()
    for pair in sorted(set(first_texts) & set(second_texts)):
        if first_texts[pair] != second_texts[pair]:
            faults.append(f"translated differently in {first} and {second}: [{pair[0]}] {pair[1]!r}: "
                          f"{first_texts[pair]!r} / {second_texts[pair]!r}")
    for fault in faults:
        print(fault)
    print(f"{checked} texts checked, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
