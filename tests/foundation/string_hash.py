#!/usr/bin/env python3
# Independent known answers for StringHash64 (the outline-font cache key): h = h * 31 + c over
# the bytes of the text, each taken as a signed byte and sign-extended, modulo 2^64.
for text in [b"", b"Arial", b"Times New Roman", b"\xe4\xf6\xfc", b"a" * 40]:
    h = 0
    for c in text:
        s = c - 256 if c >= 128 else c
        h = (h * 31 + s) % (1 << 64)
    print(text, h)
