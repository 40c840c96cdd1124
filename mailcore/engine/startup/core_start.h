// Bringing the engine up and down.
#pragma once

// The engine's own start once the windows exist: the configuration, then the
// data the routing needs, then the queue. 1/0; 0 ends the program.
int core_start();

// Classes and windows, then core_start, the registry record and the console
// lock. The windowless flag leaves out the frame. 1/0; on 0 whatever window
// it made is gone again.
int start_core_ui(bool windowless);

// The shut-down order, run once however the run ended.
void core_shutdown();
