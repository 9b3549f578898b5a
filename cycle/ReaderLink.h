#pragma once
// The program's side of the terminal link library: libreaderlink is loaded
// from the program's own folder at the first use and stays loaded for the
// rest of the run; its exports are looked up by name. Calls must not
// overlap, and they do not: every call runs on the UI thread.
//
// The library keeps its working files (the directory listing, the receiving
// file of a fetch) in the current directory and removes a file of the fetched
// name before it asks the terminal. Every call here therefore runs inside the
// terminal's folder of its own beside the program (created on demand), and a
// fetch runs in its incoming folder below that: a file is put in place only
// after a complete transfer, and nothing outside that folder is ever written
// or removed.
#include <QString>

namespace ReaderLink {

// The results the library gives.
inline constexpr int kDone = 1;
inline constexpr int kLocalFile = 203;
inline constexpr int kNoTerminal = 299;
// What the caller gets when the library itself cannot be loaded.
inline constexpr int kNoLibrary = -1;

// Whether the library is (now) loaded; `error` says why not.
bool load(QString* error = nullptr);

// The folder of the terminal's files, beside the program; created when missing.
QString exchangeFolder();
// A plain file name of that folder: no folder part, no "." or "..", no
// control character. Nothing for any other text.
bool isPlainName(const QString& name);

int openport(int port);
int closeport();
// The number of directory records written to filetmp.tmp in the exchange
// folder (the file is missing when the listing failed).
int getlist(int port);
int downfile(int port, const QString& path);
// Fetch the terminal's file `name` (a plain name) into the exchange folder.
// It arrives under the incoming folder first and replaces the file of that
// name only when the transfer is complete; a failed fetch leaves the old file.
int fetch(int port, const QString& name);
int deletefile(int port, const QString& name);

// The operator's sentence for a failed call: no terminal, a local file, or
// a failed transfer with its code.
QString failureText(int result);

}
