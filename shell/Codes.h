#pragma once
// Numbers the office's screens have always used for keys, cell alignments and
// grid errors, by name. Handlers that receive a character code compare it
// with these, never with a bare number.

namespace KeyCode {
constexpr int Backspace = 8;
constexpr int Tab = 9;
constexpr int Enter = 13;
constexpr int Escape = 27;
constexpr int Space = 32;    // the first printable character
constexpr int Minus = 45;    // '-'
constexpr int Dot = 46;      // '.'
constexpr int Nine = 57;     // '9'
}

// Cell alignments of the grid: horizontal part × 3 + vertical part.
namespace CellAlign {
constexpr int LeftTop = 0;
constexpr int LeftCenter = 1;
constexpr int LeftBottom = 2;
constexpr int CenterTop = 3;
constexpr int CenterCenter = 4;
constexpr int CenterBottom = 5;
constexpr int RightTop = 6;
constexpr int RightCenter = 7;
constexpr int RightBottom = 8;
}

// Errors the grid reports through its data-error event.
namespace GridError {
constexpr int DataFormat = 130; // a text the bound field cannot take
}
