#pragma once
// What 线路信息维护 (frmXL) and 台区信息维护 (frmTQ) are built of alike: the
// organisation tree at the left, the record's fields above the grid of its
// total meters at the right, record sets read from the logic's rows.
#include "OrgLogic.h"

class EditGrid;
class KeyedTree;
class QGroupBox;
class QHBoxLayout;
class QWidget;
class Recordset;

// The window's tree, named as designed, with the organisation's pictures.
KeyedTree* makeOrgTree(QWidget* window);

// A data control of the window, named `name`, that writes `table`.
Recordset* tableControl(QWidget* window, const char* name, const QString& table);

// The tree at the left, at most 2400 twips wide; the fields above the grid at
// the right, `rightStretch` wide to the tree's one.
QHBoxLayout* treeBesideFields(KeyedTree* tree, QGroupBox* fields, EditGrid* grid, int rightStretch);

// Read the rows into the record set (its query replaced). Throws DbError.
void readInto(Recordset* rs, const OrgLogic::Rows& rows);
