#pragma once
// Operator passwords are kept only as salted slow hashes (Argon2id).
#include <QString>
#include <QtGlobal>
#include <optional>

namespace Password {
// The longest new password taken (in characters).
inline constexpr int kMaxLength = 64;
// The longest text a check hashes: a password stored before the limit
// above still logs in, and nothing typed makes a check slower than the
// slow hash's own time.
inline constexpr int kMaxCheckedLength = 1024;

// Why a new password is not taken: empty, blanks only, or longer than
// kMaxLength; empty when it is taken. Blanks inside or around a password
// are part of it.
QString refusal(const QString& plain);

QString hash(const QString& plain);

// What checking a password against a stored hash costs: the passes (t),
// the memory in KiB (m) and the lanes (p) the hash's text names.
struct Cost {
    quint64 passes = 0;
    quint64 memoryKiB = 0;
    quint64 lanes = 0;
};
// The cost of the program's own hashes (hash()).
Cost ownCost();
// The cost `stored` names, read from its text; nothing for a text that is
// no Argon2id hash or whose figures cannot be read.
std::optional<Cost> costOf(const QString& stored);
// Whether `stored` would cost a check more than the program's own hashes:
// more passes, memory or lanes, or an Argon2 text whose cost cannot be read.
// Such a hash is never checked: a stored text never sets what a login costs.
// A text that is no Argon2 hash at all costs nothing (it matches nothing).
bool costExceeded(const QString& stored);

// A text longer than kMaxCheckedLength is no password, and a stored hash
// whose cost is exceeded (costExceeded) matches nothing: false at once, unhashed.
bool verify(const QString& stored, const QString& plain);
}
