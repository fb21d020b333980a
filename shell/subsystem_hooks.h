// The calls that the lower folders make into parts built above them, installed by the shell at
// start-up: the renderer's exit request and font rows, the display framework's program hooks, the
// input layer's view of the shell, the computed values, the game data's update and condition
// calls, the parameter operations' event texts and the engine's input and menu calls.
#pragma once

void InstallSubsystemHooks();
