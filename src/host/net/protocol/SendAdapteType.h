#pragma once
// Which sender path takes an instruction: DILIGENT is sent at once, alone in its frame;
// LAZY is merged with others into the next frame.

namespace host {

enum class SendAdapteType : int { DILIGENT = 0, LAZY = 1 };

}  // namespace host
