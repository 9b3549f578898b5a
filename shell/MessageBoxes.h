#pragma once
// The prompt service's real boxes: message boxes and the input box.
namespace Prompt {
// Make message boxes the default handler of the prompt service.
void installMessageBoxes();
}
