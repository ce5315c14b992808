#!/usr/bin/env python3
"""Checks that every translatable text of the main program has a finished Russian translation.

Usage: check_translations.py LUPDATE SOURCE_DIR COMMITTED_TS

Runs lupdate over the folders that make the main program into a temporary file (the committed file
is never touched) and fails for every (context, source) pair that the committed file lacks, leaves
empty or unfinished, or translates with another set of %1, %2... place markers.
"""
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

PROGRAM_FOLDERS = ["platform", "common", "fileops", "archive", "dialogs", "app"]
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


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    lupdate, source_dir, committed = sys.argv[1:]
    folders = [os.path.join(source_dir, f) for f in PROGRAM_FOLDERS if os.path.isdir(os.path.join(source_dir, f))]
    with tempfile.TemporaryDirectory() as tmp:
        scanned = os.path.join(tmp, "scan_ru.ts")
        subprocess.run([lupdate, "-silent", "-locations", "none", *folders, "-ts", scanned], check=True)
        wanted = messages(scanned)
    have = messages(committed)

    faults = []
    for (context, source), _ in sorted(wanted.items()):
        key = f"[{context}] {source!r}"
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
    for fault in faults:
        print(fault)
    print(f"{len(wanted)} texts checked, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
