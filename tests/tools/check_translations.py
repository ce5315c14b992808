#!/usr/bin/env python3
"""Checks that every translatable text of each deliverable has a finished Russian translation.

Usage: check_translations.py LUPDATE SOURCE_DIR

For each committed translation file and the folders whose texts it translates, runs lupdate over
those folders into a temporary file (the committed file is never touched) and fails for every
(context, source) pair that the committed file lacks, leaves empty or unfinished, or translates with
another set of %1, %2... place markers.
"""
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

# (committed file, folders of the sources it translates)
TRANSLATIONS = [
    ("resources/lang/Tomlivar_ru.ts", ["platform", "common", "fileops", "archive", "dialogs", "app"]),
    ("resources/lang/TomlivarSh_ru.ts", ["shellext"]),
]
PLACE_MARKER = re.compile(r"%(\d+)")


def messages(ts_path):
    """Maps (context, source) to the list of translation texts and the translation element."""
    result = {}
    root = ET.parse(ts_path).getroot()
    for context in root.iter("context"):
        name = context.findtext("name", default="")
        for message in context.iter("message"):
            source = message.findtext("source", default="")
            translation = message.find("translation")
            result[(name, source)] = translation
    return result


def translation_texts(translation):
    forms = translation.findall("numerusform")
    if forms:
        return [form.text or "" for form in forms]
    return [translation.text or ""]


def check(lupdate, source_dir, committed, folder_names):
    """The faults of one committed file and the number of texts checked."""
    folders = [os.path.join(source_dir, f) for f in folder_names if os.path.isdir(os.path.join(source_dir, f))]
    with tempfile.TemporaryDirectory() as tmp:
        scanned = os.path.join(tmp, "scan_ru.ts")
        subprocess.run([lupdate, "-silent", "-locations", "none", *folders, "-ts", scanned], check=True)
        wanted = messages(scanned)
    have = messages(os.path.join(source_dir, committed))

    faults = []
    for (context, source), _ in sorted(wanted.items()):
        key = f"{committed}: [{context}] {source!r}"
        translation = have.get((context, source))
        if translation is None:
            faults.append(f"missing: {key}")
            continue
        kind = translation.get("type", "")
        texts = translation_texts(translation)
        if kind in ("unfinished", "obsolete", "vanished") or not all(t.strip() for t in texts):
            faults.append(f"not translated: {key}")
            continue
        source_markers = sorted(set(PLACE_MARKER.findall(source)))
        for text in texts:
            if sorted(set(PLACE_MARKER.findall(text))) != source_markers:
                faults.append(f"place markers differ: {key} -> {text!r}")
    return faults, len(wanted)


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    lupdate, source_dir = sys.argv[1:]
    faults = []
    checked = 0
    for committed, folder_names in TRANSLATIONS:
        found, count = check(lupdate, source_dir, committed, folder_names)
        faults += found
        checked += count
    for fault in faults:
        print(fault)
    print(f"{checked} texts checked, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
