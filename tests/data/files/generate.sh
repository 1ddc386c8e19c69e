#!/bin/sh
# Regenerates the document fixtures. They are byte-exact on purpose (see .gitattributes):
# every byte here is a case the reader and writer must carry through unchanged.
set -eu
cd "$(dirname "$0")"
mkdir -p valid invalid
p() { printf "$2" > "$1"; }

p valid/crlf.md '# Title\r\n\r\nline one\r\nline two\r\n'
p valid/cr.md '# Old Mac\rline\rlast'
p valid/mixed.md 'a\r\nb\nc\rd\r\n\r\ne\n'
p valid/cr-before-crlf.md 'a\r\r\nb\r\r\n'
p valid/bom.md '\357\273\277# \346\240\207\351\242\230\n\346\255\243\346\226\207\n'
p valid/bom-crlf.md '\357\273\277x\r\ny\r\n'
p valid/double-bom.md '\357\273\277\357\273\277x'
p valid/nbsp.md 'a\302\240b\n\302\240\n'
p valid/separators.md 'one\342\200\250two\342\200\251three\n'
p valid/nul.md 'a\000b\n\000\n'
p valid/no-final-newline.md 'first\nlast line'
p valid/empty.md ''
p valid/only-newlines.md '\n\n\n'
# CJK, an emoji (four bytes), a combining accent, a noncharacter and a mark inside the text.
p valid/unicode.md '\344\270\255\346\226\207 \360\237\230\200 e\314\201 \357\277\277 \357\273\277end\r\n'

p invalid/overlong.md 'ok \300\257\n'
p invalid/surrogate.md 'ok \355\240\200\n'
p invalid/beyond-unicode.md 'ok \364\220\200\200\n'
p invalid/truncated.md 'ok \344\270'
p invalid/stray-continuation.md 'a\200b\n'
p invalid/latin1.md 'caf\351\n'
p invalid/utf16le-bom.md '\377\376a\000'
