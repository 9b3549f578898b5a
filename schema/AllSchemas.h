#pragma once
// Register the tables of every subsystem and the steps between their
// versions (call once at start).
namespace schema {
void registerAll();
}
