#pragma once
// Reading keys of an INI file the way the office's workstations always have:
// section and key names compare without regard to case, blanks around names
// and values are dropped, a value may be quoted, ';' starts a comment line.
#include <QString>
#include <optional>

namespace Ini {
// The value, or nothing when the file, section or key is missing.
std::optional<QString> read(const QString& path, const QString& section, const QString& key);
bool hasSection(const QString& path, const QString& section);
}

// One key of an INI file: "null" when the file, section or key is missing,
// otherwise at most size − 1 characters of the value.
QString ReadIniString(const QString& section, const QString& key, int size, const QString& path);

// This workstation's name for the operation log: [SERVER] NAME of system.ini.
QString WorkstationName();
