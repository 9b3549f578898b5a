#pragma once
// Small shared procedures every window may call.
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVariantList>

// First field of the first row, or 0 (an int) when there is no row or the
// value is null. Errors of the statement reach the caller as DbError.
QVariant GetScalar(const QString& statement, const QVariantList& binds = {});
QVariant GetScalar(QSqlDatabase db, const QString& statement, const QVariantList& binds = {});

// "确定要删除？ Y/N" — true only for Yes.
bool ConfirmDelete();

// 供电所名称 of the office row with the smallest 供电所编号; empty on any failure.
QString GetSupplyOfficeName();

// One key of an INI file: "null" when the file, section or key is missing,
// otherwise at most size − 1 characters of the value.
QString ReadIniString(const QString& section, const QString& key, int size, const QString& path);

// This workstation's name for the operation log: [SERVER] NAME of system.ini.
QString WorkstationName();

// The weekday's character: 0 "天" (Sunday), 1 "一" … 6 "六"; any other index "".
QString ChineseWeekdayName(int day);
