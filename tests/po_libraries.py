#!/usr/bin/python3
# Reads and writes PO files through three PO libraries that translation
# platforms and editors use, polib, babel and translate-toolkit, for
# textpo's tests (Debian's python3-polib, python3-babel and
# translate-toolkit):
#
#   po_libraries.py read LIBRARY FILE     one line for each message but the
#       header and the obsolete ones: its msgctxt ("-" for none), msgid and
#       msgstr in hexadecimal UTF-8, and "fuzzy" or "-"
#   po_libraries.py fill LIBRARY IN OUT   every message's msgstr made its
#       msgid with the case of each ASCII letter turned, its fuzzy flag taken
#       off, written by the library
#
# LIBRARY is polib, babel or translate-toolkit.
import io
import sys


def translated(text):
    return "".join(c.swapcase() if c.isascii() and c.isalpha() else c for c in text)


def hexed(text):
    return "-" if text is None else text.encode("utf-8").hex() or "="


def line(context, source, target, fuzzy):
    return " ".join([hexed(context), hexed(source), hexed(target), "fuzzy" if fuzzy else "-"])


def read_polib(path):
    import polib
    for entry in polib.pofile(path, wrapwidth=0):
        if not entry.obsolete:
            yield line(entry.msgctxt, entry.msgid, entry.msgstr, "fuzzy" in entry.flags)


def fill_polib(path, out):
    import polib
    catalogue = polib.pofile(path)
    for entry in catalogue:
        entry.msgstr = translated(entry.msgid)
        if "fuzzy" in entry.flags:
            entry.flags.remove("fuzzy")
    catalogue.save(out)


def babel_catalogue(path):
    from babel.messages import pofile
    with open(path, "rb") as f:
        text = f.read()
    # babel 2.10 refuses the empty Language of a template; a translator's
    # catalogue names its language.
    text = text.replace(b'"Language: \\n"', b'"Language: de\\n"', 1)
    return pofile.read_po(io.BytesIO(text))


def read_babel(path):
    for message in babel_catalogue(path):
        if message.id != "":
            yield line(message.context, message.id, message.string, message.fuzzy)


def fill_babel(path, out):
    from babel.messages import pofile
    catalogue = babel_catalogue(path)
    for message in catalogue:
        if message.id != "":
            message.string = translated(message.id)
            message.flags.discard("fuzzy")
    with open(out, "wb") as f:
        pofile.write_po(f, catalogue)


def translate_toolkit_units(path):
    from translate.storage import po
    with open(path, "rb") as f:
        store = po.pofile(f)
    return store, [u for u in store.units if not u.isheader() and not u.isobsolete()]


def read_translate_toolkit(path):
    _, units = translate_toolkit_units(path)
    for unit in units:
        context = unit.getcontext()
        yield line(context if context != "" else None, unit.source, unit.target, unit.isfuzzy())


def fill_translate_toolkit(path, out):
    store, units = translate_toolkit_units(path)
    for unit in units:
        unit.target = translated(unit.source)
        unit.markfuzzy(False)
    with open(out, "wb") as f:
        f.write(bytes(store))


def main():
    command, library = sys.argv[1], sys.argv[2]
    name = library.replace("-", "_")
    if command == "read":
        for message in globals()["read_" + name](sys.argv[3]):
            print(message)
    elif command == "fill":
        globals()["fill_" + name](sys.argv[3], sys.argv[4])
    else:
        sys.exit("usage: po_libraries.py read|fill LIBRARY FILE [OUT]")


main()
