#pragma once
// Register the tables of every subsystem (call once at start).
namespace schema {
void registerAll();
}
