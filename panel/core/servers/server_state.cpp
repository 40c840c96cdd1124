/*
 * Translates a server group's state to its label colour and text id, and a colour back to the
 * state. StateColor and StateFromColor must stay inverses, since the label's colour is where the
 * state is kept.
 */
#include "panel/core/servers/server_state.h"

namespace panel {

COLORREF StateColor(ServerState state) {
    switch (state) {
        case ServerState::Running: return clGreen;
        case ServerState::Stopped: return clRed;
        default: return clBlue;
    }
}

ServerState StateFromColor(COLORREF color) {
    if (color == clGreen) return ServerState::Running;
    if (color == clRed) return ServerState::Stopped;
    return ServerState::NotSetUp;
}

const wchar_t* StateTextId(ServerState state) {
    switch (state) {
        case ServerState::Running: return L"server_lauft";
        case ServerState::Stopped: return L"server_stopped";
        default: return L"nicht_eingerichtet";
    }
}

}  // namespace panel
