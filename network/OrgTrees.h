#pragma once
// The organisation trees: the supply office at the root, its feeder lines,
// or its business offices with their transformer districts.
#include <QSqlDatabase>

class KeyedTree;

// The pictures the organisation trees use: "xl" line, "yyz" business office,
// "gb" public transformer, "zb" dedicated transformer.
void InstallOrgPictures(KeyedTree* tree);

// root → one node "x<line code>" per line; the root expanded.
void BuildLineTree(KeyedTree* tree, QSqlDatabase db);

// root → "z<office code>" per office → "t<district code>" per district; the root
// and the last office with districts expanded. Returns the key of the last
// node added.
QString BuildDistrictTree(KeyedTree* tree, QSqlDatabase db);
