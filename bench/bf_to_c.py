#!/usr/bin/env python3
"""Translates a program text to C, one statement per command, for the
compiled bound of the benchmarks: `[` opens `do {`, `]` closes it with
`} while (*p);`. The text must have balanced brackets."""
import sys

STATEMENTS = {
    '+': '++*p;', '-': '--*p;', '>': '++p;', '<': '--p;',
    '.': 'putchar(*p);', ',': '*p = (unsigned char)getchar();',
    '[': 'do {', ']': '} while (*p);',
}

text = open(sys.argv[1]).read()
body = '\n'.join(STATEMENTS[c] for c in text if c in STATEMENTS)
print('#include <stdio.h>\nstatic unsigned char tape[10000];\n'
      'int main(void) {\nunsigned char *p = tape;\n' + body + '\nreturn 0;\n}')
