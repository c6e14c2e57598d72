// The quorvine settings: string values under HKLM\SOFTWARE\Velmo\quorvine, written, never read.
#pragma once

// True when the key was created or opened, the value set and the key flushed. With no value,
// the key is still created or opened, flushed and closed.
bool WriteWizardSetting(const char *value, const char *name);

enum class SaveOutcome {
    NoStep1Choice, // only ldapServer, useSSL and ldapContext0 were attempted
    Saved,         // every value was written
    WriteFailed,   // a Step 1 choice was present but a write failed
};

// Writes the answers in their fixed order; every write is attempted whatever the others did.
SaveOutcome SaveWizardSettings(const char *serverText, const char *contextText, int userIdChoice,
                               int fullNameChoice, int emailChoice);
