#pragma once
// Operator passwords are kept only as salted slow hashes (Argon2id).
#include <QString>

namespace Password {
// The longest password taken (in characters). A check's time is the slow
// hash's own; nothing typed makes it longer, and no one types more.
inline constexpr int kMaxLength = 64;

// Why a new password is not taken: empty, blanks only, or longer than
// kMaxLength; empty when it is taken. Blanks inside or around a password
// are part of it.
QString refusal(const QString& plain);

QString hash(const QString& plain);
// A text longer than kMaxLength is no password: false at once, unhashed.
bool verify(const QString& stored, const QString& plain);
}
