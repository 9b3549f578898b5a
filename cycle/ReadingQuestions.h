#pragma once
// The reading save's questions as the reading windows put them to the
// operator, through the prompt service.
#include "ReadingLogic.h"

namespace Cycle {
ReadingAnswers askOperator();
}
