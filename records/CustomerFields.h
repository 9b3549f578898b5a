#pragma once
// Fields of the customer record that more than one window shows.
class QComboBox;
class Recordset;

// 力率标准 is a number: the list item of equal value shows it, and a chosen
// item's text goes into the field.
void bindPowerFactor(Recordset* customer, QComboBox* list);
