#pragma once
// Operator passwords are kept only as salted slow hashes (Argon2id).
#include <QString>

namespace Password {
QString hash(const QString& plain);
bool verify(const QString& stored, const QString& plain);
}
