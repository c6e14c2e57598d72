// corvane-admin check: the settings as Corvane will read them, offline and then against the
// directory. Exit status 0 when nothing is wrong, 1 otherwise.
#pragma once

int RunCheck();
