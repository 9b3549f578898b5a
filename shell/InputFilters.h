#pragma once
// Form-wide input conventions.
#include "Codes.h"
#include <QObject>

class QWidget;
class QLineEdit;

// Enter in any field of the window moves to the next field in tab order and
// never reaches the field itself. Grids keep their own Enter handling.
void EnterToTab(QWidget* window);

// A numeric box takes only the characters from `lowest` ('.' by default, '-'
// where negative amounts are typed) to '9', and Backspace. Keys that are no
// characters (Tab, Enter, Escape, arrows) keep their own meaning.
void NumericKeyFilter(QLineEdit* box, int lowest = KeyCode::Dot);
