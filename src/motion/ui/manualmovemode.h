#pragma once

// The mode of a manual move (an int in the tables' operations); 2 is not
// used. Targets: JogUp the upper travel limit, JogDown the lower one,
// StepUp / StepDown the current position plus / minus the value, MoveTo the
// value, Align the link's required length (link table only).
enum ManualMoveMode { JogUp = 0, JogDown = 1, StepUp = 3, StepDown = 4, MoveTo = 5, Align = 6 };
