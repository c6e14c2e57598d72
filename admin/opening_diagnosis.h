// corvane-admin check: why no server opened a session for Corvane, from each server's own answer.
#pragma once

// Each server in `server` is opened again as Corvane opens it, each within the time limit, and
// what refused it is reported: a bind refused for want of TLS, an anonymous bind where the
// server wants a search account, the search account's own bind; without any such answer, that
// no server answered.
void DiagnoseOpening();
