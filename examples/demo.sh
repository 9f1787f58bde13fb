#!/usr/bin/env bash
# Runs the tools on the bundled sample in a scratch folder under the
# build folder, as a translator runs them from a folder of their own: by
# their paths, from the build folder, where the language files lie beside
# them. The demo folder holds only the sample and what the tools write.
# Needs nothing but the programs and the shell's usual commands.
set -euo pipefail
build=$(cd "${1:-build-release}" && pwd)
examples=$(cd "$(dirname "$0")" && pwd)
demo="$build/demo"
rm -rf "$demo"
mkdir -p "$demo"
cp "$examples/sample.bin" "$examples/quest.txt" "$demo/"
cd "$demo"
tools=..  # the build folder

say() { printf '\n== %s\n' "$*"; }

say "textdump sample.bin: the sample text binary as a script"
$tools/textdump sample.bin </dev/null
printf '\n'
sed 's/\r$//' sample.txt

say "textcheck quest.txt: will our sample script pack cleanly, and what will it take?"
$tools/textcheck --sizes quest.txt

# A translator's slips: a character the glyph lists lack, a mistyped escape,
# a line number used twice, and a translation that no longer fits.
cp quest.txt faulty.txt
printf '0002\tThe \xe7\x8c\xab sleeps\\q\r\n0001\tA longer text than the budget allows\r\n' >> faulty.txt
budget=$($tools/textcheck -q quest.txt | sed -n 's/.*, \([0-9]*\) bytes packed.*/\1/p')
say "textcheck --budget $budget faulty.txt: the same script with deliberate faults"
if $tools/textcheck --budget "$budget" --max-columns 32 faulty.txt; then
  echo "textcheck found nothing wrong, but it should have"
  exit 1
else
  echo "(exit status $?: errors found)"
fi

say "textpo extract quest.txt: a PO template for a translation platform"
SOURCE_DATE_EPOCH=1766390400 $tools/textpo extract -o quest.pot quest.txt
grep -c '^msgctxt' quest.pot | sed 's/^/messages in quest.pot: /'
sed -n '/^msgctxt "0002"/,/^$/p' quest.pot

say "textpo apply quest.po quest.txt: the translations back into a script"
# What a platform hands back: here every source text is its own translation
# (the template filled from the script itself), and one message is
# translated by hand.
SOURCE_DATE_EPOCH=1766390400 $tools/textpo extract --translation=quest.txt -o quest.po quest.txt
sed -i '/^msgctxt "0000"/,/^$/s/^msgstr .*/msgstr "Willkommen in Wrenfall, Reisender!"/' quest.po
$tools/textpo apply -o quest-de.txt quest.po quest.txt
diff <(sed 's/\r$//' quest.txt) <(sed 's/\r$//' quest-de.txt) || true
$tools/textcheck -q quest-de.txt

say "textwrap -w 24 quest-de.txt: the translation broken to a text box of 24 columns"
$tools/textwrap -w 24 -o quest-de-wrapped.txt quest-de.txt || echo "(exit status $?: an entry does not fit)"
diff <(sed 's/\r$//' quest-de.txt) <(sed 's/\r$//' quest-de-wrapped.txt) || true
if grep -q "of --max-columns" < <($tools/textcheck --max-columns 24 quest-de-wrapped.txt || true); then
  echo "textcheck still finds a line of more than 24 columns"
  exit 1
fi

say "textpack quest.txt: compile our sample script"
$tools/textpack quest.txt </dev/null
ls -l quest.bin | awk '{print "quest.bin: " $5 " bytes"}'

say "textdump quest.bin: and back to a script"
cp quest.txt original.txt
$tools/textdump quest.bin </dev/null
printf '\n'
# A doubled backslash in a script is one backslash byte, which textdump
# writes single; every other line must come back exactly.
if sed 's/\\\\/\\/g' original.txt | cmp -s - quest.txt; then
  echo "round trip: the dumped script holds the same entries as the original"
else
  echo "round trip: the entries differ:"
  diff <(sed 's/\\\\/\\/g' original.txt) quest.txt || true
  exit 1
fi

say "shrinkwell quest.bin: share the tails of entries"
$tools/shrinkwell quest.bin </dev/null
before=$(wc -c < quest.bin)
after=$(wc -c < quest_slim.bin)
echo "quest.bin: $before bytes; quest_slim.bin: $after bytes"
cp quest.txt before.txt
cp quest_slim.bin slim.bin
$tools/textdump -q slim.bin </dev/null
if cmp -s before.txt slim.txt; then
  echo "textdump of the condensed file gives the same script as before"
else
  echo "the condensed file reads differently:"
  diff before.txt slim.txt || true
  exit 1
fi
