// Every kind of Save, for writer_trace_test.sh to run under Wine's relay trace of the registry:
// it checks the order of the values and that each one is flushed and closed before the next.
// Nothing else here touches the registry.
#include "settings_writer.h"

#include <stdio.h>

int main()
{
    const struct {
        int userId, fullName, email;
    } saves[] = {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 0, 0}};
    for (const auto &s : saves) {
        const SaveOutcome outcome = SaveWizardSettings("pelinor.example.com", "", s.userId, s.fullName, s.email);
        printf("save %d %d %d: %d\n", s.userId, s.fullName, s.email, static_cast<int>(outcome));
    }
    return 0;
}
