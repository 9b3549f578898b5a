#pragma once
// The customer a typed number means, for every window that takes one: the
// only customer of the number, or the one the operator picks when several
// business offices share a short number.
#include "CustomerNumbers.h"
#include <QSqlDatabase>
#include <QString>

struct CustomerChoice {
    QString number;         // the whole number; empty when none was found or chosen
    bool cancelled = false; // the operator closed the list without choosing
    bool found() const { return !number.isEmpty(); }
};

// From a typed whole or short number.
CustomerChoice chooseCustomer(QSqlDatabase db, const QString& typed);
// From candidates found otherwise (a name search).
CustomerChoice chooseCustomer(const QList<CustomerNumbers::Candidate>& candidates,
                              const QString& text = CustomerNumbers::kChooseText);
// From a typed whole or short number, among the customers not closed.
CustomerChoice choosePresentCustomer(QSqlDatabase db, const QString& typed);
