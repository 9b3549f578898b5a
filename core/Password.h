#pragma once
// Operator passwords are kept only as salted slow hashes (Argon2id).
#include <QString>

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
// A text longer than kMaxCheckedLength is no password: false at once, unhashed.
bool verify(const QString& stored, const QString& plain);
}
