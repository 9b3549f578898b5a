#pragma once
// The program's side of the terminal link library: libreaderlink is loaded
// from the program's own folder at the first use and stays loaded for the
// rest of the run; its exports are looked up by name. Calls must not
// overlap, and they do not: every call runs on the UI thread.
//
// The library keeps its working files (the directory listing, the receiving
// file of a fetch) in the current directory. Every call here therefore runs
// inside the terminal's folder of its own beside the program (created on
// demand), and a fetch runs in its incoming folder below that: a file is put
// in place only after a complete transfer, and nothing outside that folder
// is ever written or removed. The folders are used only as real folders
// holding no symbolic link: a link there (the folder itself, the incoming
// folder or any file in them) is refused before the library is called.
//
// The terminal's names are 8-bit texts in its code page, GBK: a name goes to
// the terminal in GBK and comes back from its listing in GBK. A name that
// GBK cannot hold is refused.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace ReaderLink {

// The results the library gives.
inline constexpr int kDone = 1;
inline constexpr int kLocalFile = 203;
inline constexpr int kNoTerminal = 299;
// What the caller gets when the library itself cannot be loaded.
inline constexpr int kNoLibrary = -1;
// A symbolic link where the terminal's files go: nothing was done.
inline constexpr int kLinkInFolder = -2;
// A name the terminal's code page cannot hold: nothing was sent.
inline constexpr int kNameNotGbk = -3;

// Whether the library is (now) loaded; `error` says why not.
bool load(QString* error = nullptr);

// The folder of the terminal's files, beside the program; created when missing.
QString exchangeFolder();
// A plain file name of that folder: no folder part, no "." or "..", no
// control character. Nothing for any other text.
bool isPlainName(const QString& name);
// The name as the terminal reads it (GBK); nothing when GBK cannot hold it.
std::optional<QByteArray> terminalName(const QString& name);

int openport(int port);
int closeport();

// The terminal's directory: the library's result and, when it listed, the
// names of its records (GBK, up to the first NUL, blanks at both ends
// removed), at most as many as the listing file holds. The listing file is
// removed after it is read.
struct Listing {
    int result = kNoTerminal;
    std::optional<QStringList> names;
};
Listing list(int port);

int downfile(int port, const QString& path);
// Fetch the terminal's file `name` (a plain name) into the exchange folder.
// It arrives under the incoming folder first and replaces the file of that
// name only when the transfer is complete; a failed fetch leaves the old file.
int fetch(int port, const QString& name);
int deletefile(int port, const QString& name);

// The operator's sentence for a failed call: no terminal, a local file, a
// link in the terminal's folder, a name the terminal cannot hold, or a
// failed transfer with its code.
QString failureText(int result);

}
