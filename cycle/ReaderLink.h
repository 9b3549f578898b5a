#pragma once
// The program's side of the terminal link library: libreaderlink is loaded
// from the program's own folder at the first use and stays loaded for the
// rest of the run; its exports are looked up by name. Calls must not
// overlap, and they do not: every call runs on the UI thread.
//
// The library keeps its working files (the directory listing, the receiving
// file of a fetch) in the current directory; each call here runs with the
// program folder as the current directory, so those files and the files sent
// and fetched all lie in one place.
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

int openport(int port);
int closeport();
// The number of directory records written to filetmp.tmp in the program
// folder (the file is missing when the listing failed).
int getlist(int port);
int downfile(int port, const QString& path);
int upfile(int port, const QString& path);
int deletefile(int port, const QString& name);

// The operator's sentence for a failed call: no terminal, a local file, or
// a failed transfer with its code.
QString failureText(int result);

}
