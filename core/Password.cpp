#include "Password.h"
#include <sodium.h>
#include <stdexcept>

namespace {
void init()
{
    static const bool ok = sodium_init() >= 0;
    if (!ok) throw std::runtime_error("libsodium");
}
}

QString Password::refusal(const QString& plain)
{
    if (plain.isEmpty()) return QStringLiteral("密码不能为空！");
    if (plain.trimmed().isEmpty()) return QStringLiteral("密码不能全是空格！");
    if (plain.size() > kMaxLength) return QStringLiteral("密码不能超过%1个字符！").arg(kMaxLength);
    return {};
}

QString Password::hash(const QString& plain)
{
    init();
    const QByteArray p = plain.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, p.constData(), p.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        throw std::runtime_error("out of memory while hashing a password");
    return QString::fromLatin1(out);
}

bool Password::verify(const QString& stored, const QString& plain)
{
    if (plain.size() > kMaxCheckedLength) return false;
    init();
    const QByteArray s = stored.toLatin1();
    if (s.isEmpty() || s.size() >= crypto_pwhash_STRBYTES) return false;
    char buf[crypto_pwhash_STRBYTES] = {};
    memcpy(buf, s.constData(), size_t(s.size()));
    const QByteArray p = plain.toUtf8();
    return crypto_pwhash_str_verify(buf, p.constData(), p.size()) == 0;
}
