#pragma once
// What the report windows offer in their pickers: each choice's shown text
// and the key it stands for.
#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace ReportChoices {

struct Choice {
    QString caption;
    QString key;
};

// The business offices (the name shown, the code the key), by code.
QList<Choice> businessOffices(QSqlDatabase db);
// The transformer districts (the name shown, the code the key), by code.
QList<Choice> districts(QSqlDatabase db);
// The voltage levels the classified report is built for, as their own key.
QList<Choice> voltageLevels(QSqlDatabase db);

}
