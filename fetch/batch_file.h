// The batch file "inittarn.bat" in the working folder: a text file of
// commands whose sleep lines (lines that contain "sleep", lower case,
// anywhere) carry the delay between two fetch runs. The run keeps that delay
// equal to the save file's FetchDelay; it never runs the batch file itself.
//
// Lines are read by the line rule of station/key_value.h: blank lines vanish,
// every line but the first loses its leading blanks and tabs, and CR LF and
// lone CR end lines as LF does. Lines are kept whole at any length.
#pragma once

constexpr const char batch_file_name[] = "inittarn.bat";

// The marker text: a batch file with a line that holds it is rewritten once
// and then left alone until the save file asks again.
constexpr const char batch_marker_text[] = "o.txt";

// A batch file larger than this is no batch file the tool wrote or a user
// typed; it is left alone, neither read nor rewritten.
constexpr unsigned long long max_batch_file_size = 1 << 20;

// Returns 1 when the batch file cannot be opened for reading or as soon as a
// line contains "o.txt"; 0 when the whole file was read and no line contains
// it. Only a regular file of at most max_batch_file_size bytes, reached by
// no symbolic link of another user (see link_rule::own_or_root), is opened
// at all. Never changes the file; prints nothing.
int read_inittarn_file();

// Rewrites the batch file with every sleep line cut right after its first
// "sleep" and given " <delay>" instead (the old delay and anything after it
// are dropped: "sleep 30 > nul" becomes "sleep 45", "nosleep x" becomes
// "nosleep 45"); the other lines are written back as read. Every line ends
// with LF. The new text replaces the old file in one step (replace_file), so
// the file is never seen truncated or half-written. Returns 1 when the file
// was rewritten; 0 when it cannot be opened for reading as
// read_inittarn_file opens it (nothing is created)
// or the new file cannot be put in its place (read-only file, folder that
// takes no new file, failed write): the file then keeps its content. Prints
// nothing.
int write_inittarn_file(int delay);
