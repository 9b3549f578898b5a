/*
 * Hashes and checks passwords with libsodium, and bounds what a check may cost. verify() reads the
 * cost from the stored text through costExceeded() and costOf() before any hashing starts, and
 * compares it with ownCost(). hash() and ownCost() must use the same limits: raising only those in
 * hash() would make verify() reject every new hash.
 */
#include "Password.h"
#include <QRegularExpression>
#include <sodium.h>
#include <stdexcept>

namespace {
// The library is initialised once per process. A failure is remembered, so each later call throws
// as well.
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

Password::Cost Password::ownCost()
{
    // libsodium gives the memory limit in bytes but the hash text names KiB: 67108864 / 1024 =
    // 65536. Its own hashes use one lane.
    return {quint64(crypto_pwhash_OPSLIMIT_INTERACTIVE), quint64(crypto_pwhash_MEMLIMIT_INTERACTIVE) / 1024, 1};
}

std::optional<Password::Cost> Password::costOf(const QString& stored)
{
    // "$argon2id$v=19$m=65536,t=2,p=1$<salt>$<hash>"; the version may be left
    // out, as the library's own reading allows. Ten digits at most: every
    // figure read fits 64 bits.
    static const QRegularExpression argon2id(
        QStringLiteral("^\\$argon2id\\$(?:v=[0-9]{1,10}\\$)?m=([0-9]{1,10}),t=([0-9]{1,10}),p=([0-9]{1,10})\\$"));
    const QRegularExpressionMatch m = argon2id.match(stored);
    if (!m.hasMatch()) return std::nullopt;
    // The text names memory before passes while Cost begins with passes, hence group 2 before
    // group 1.
    return Cost{m.captured(2).toULongLong(), m.captured(1).toULongLong(), m.captured(3).toULongLong()};
}

bool Password::costExceeded(const QString& stored)
{
    // Other Argon2 variants such as "$argon2i$" pass this test but not the pattern in costOf(), so
    // they count as exceeded.
    if (!stored.startsWith(QLatin1String("$argon2"))) return false;
    const auto cost = costOf(stored);
    if (!cost) return true;
    const Cost own = ownCost();
    return cost->passes > own.passes || cost->memoryKiB > own.memoryKiB || cost->lanes > own.lanes;
}

bool Password::verify(const QString& stored, const QString& plain)
{
    if (plain.size() > kMaxCheckedLength) return false;
    if (costExceeded(stored)) return false;
    init();
    const QByteArray s = stored.toLatin1();
    // The library expects a buffer of this full size ending in a zero, so the stored text must be
    // at least one byte shorter.
    if (s.isEmpty() || s.size() >= crypto_pwhash_STRBYTES) return false;
    char buf[crypto_pwhash_STRBYTES] = {};
    memcpy(buf, s.constData(), size_t(s.size()));
    const QByteArray p = plain.toUtf8();
    return crypto_pwhash_str_verify(buf, p.constData(), p.size()) == 0;
}
