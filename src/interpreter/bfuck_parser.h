#pragma once

// Runs the program `text` on the process's tape, reading standard input and
// writing standard output. Returns at the end of the text; on any error it
// ends the process through die().
void bfuck_parser(const char* text);
