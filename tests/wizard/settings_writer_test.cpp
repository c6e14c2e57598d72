// The wizard's settings writer, in-process, against Wine's real registry.
#include "quorvine_key.h"
#include "settings_writer.h"
#include "wizard_dialog.h"

#include <gtest/gtest.h>

namespace {

using Values = std::map<std::string, StoredValue>;
using QuorvineKey::Sz;

// SetUp clears only the quorvine key, while TearDown takes the whole vendor key, so that the
// volatile one made by ARefusedWriteIsReported does not reach a later test.
class SettingsWriterTest : public ::testing::Test {
protected:
    void SetUp() override { QuorvineKey::Remove(); }
    void TearDown() override { QuorvineKey::Remove(true); }
};

TEST_F(SettingsWriterTest, EachChoiceWritesItsValues)
{
    const struct {
        const char *what;
        int userId, fullName, email;
        SaveOutcome outcome;
        Values values;
    } cases[] = {
        {"user ID", 1, 0, 0, SaveOutcome::Saved,
         {{"ldapServer", Sz("pelinor.example.com")}, {"useSSL", Sz("0")}, {"ldapContext0", Sz("o=support")},
          {"ldapMethod", Sz("2")}, {"ldapFilter", Sz("(login=%s)")}}},
        {"e-mail address", 0, 0, 1, SaveOutcome::Saved,
         {{"ldapServer", Sz("pelinor.example.com")}, {"useSSL", Sz("0")}, {"ldapContext0", Sz("o=support")},
          {"ldapMethod", Sz("2")}, {"ldapFilter", Sz("(mail=%s)")}}},
        {"full name", 0, 1, 0, SaveOutcome::Saved,
         {{"ldapServer", Sz("pelinor.example.com")}, {"useSSL", Sz("0")}, {"ldapContext0", Sz("o=support")},
          {"ldapPrepend", Sz("cn=")}, {"ldapMethod", Sz("1")}}},
        {"no choice: the three common values only", 0, 0, 0, SaveOutcome::NoStep1Choice,
         {{"ldapServer", Sz("pelinor.example.com")}, {"useSSL", Sz("0")}, {"ldapContext0", Sz("o=support")}}},
    };
    for (const auto &c : cases) {
        // Each case starts without the key, since a save leaves older values in place: the
        // ldapFilter of the e-mail case would otherwise show up in the full-name case.
        QuorvineKey::Remove();
        EXPECT_EQ(SaveWizardSettings("pelinor.example.com", "o=support", c.userId, c.fullName, c.email), c.outcome)
            << c.what;
        // The whole map is compared, so a value too many fails just as a missing one does.
        EXPECT_EQ(QuorvineKey::Values(), c.values) << c.what;
    }
}

// An empty context is expected as one space, while an empty server stays empty. Spaces that were
// typed are kept in both.
TEST_F(SettingsWriterTest, TextsAreStoredAsTyped)
{
    const struct {
        const char *server, *context;
        StoredValue storedServer, storedContext;
    } cases[] = {
        {"", "", Sz(""), Sz(" ")},
        {"10.0.0.7", " ", Sz("10.0.0.7"), Sz(" ")},
        {" pelinor ", "  ", Sz(" pelinor "), Sz("  ")},
        {"pelinor.example.com", "ou=staff, o=support", Sz("pelinor.example.com"), Sz("ou=staff, o=support")},
    };
    for (const auto &c : cases) {
        // No removal between the rounds: each save overwrites the two values checked here.
        SaveWizardSettings(c.server, c.context, 1, 0, 0);
        Values stored = QuorvineKey::Values();
        // Indexing the copy gives a REG_NONE value for a missing name, so that shows as a
        // mismatch.
        EXPECT_EQ(stored["ldapServer"], c.storedServer) << "server \"" << c.server << "\"";
        EXPECT_EQ(stored["ldapContext0"], c.storedContext) << "context \"" << c.context << "\"";
    }
    // Still the last case's server: 19 characters and the NUL.
    EXPECT_EQ(QuorvineKey::Values()["ldapServer"].bytes, 20u) << "length plus one";
}

TEST_F(SettingsWriterTest, EarlierValuesAreNeverRemoved)
{
    // The seeded 9 must outlast a save without a choice, then give way to 1 and 2 as the full-name
    // and user-ID saves follow. somethingElse is a name that no save writes, so it must survive
    // them all.
    QuorvineKey::Set("ldapMethod", "9");
    QuorvineKey::Set("somethingElse", "kept");
    EXPECT_EQ(SaveWizardSettings("a", "b", 0, 0, 0), SaveOutcome::NoStep1Choice);
    EXPECT_EQ(QuorvineKey::Values()["ldapMethod"], Sz("9")) << "no choice leaves ldapMethod alone";

    EXPECT_EQ(SaveWizardSettings("a", "b", 0, 1, 0), SaveOutcome::Saved);
    EXPECT_EQ(SaveWizardSettings("a", "b", 1, 0, 0), SaveOutcome::Saved);
    Values stored = QuorvineKey::Values();
    EXPECT_EQ(stored["ldapPrepend"], Sz("cn=")) << "left by the full-name save";
    EXPECT_EQ(stored["ldapFilter"], Sz("(login=%s)"));
    EXPECT_EQ(stored["ldapMethod"], Sz("2"));
    EXPECT_EQ(stored["somethingElse"], Sz("kept"));

    // Going back to the full name rewrites ldapMethod to 1 but leaves the filter, so the key then
    // holds both ldapPrepend and ldapFilter, and ldapMethod tells which choice was saved last.
    EXPECT_EQ(SaveWizardSettings("a", "b", 0, 1, 0), SaveOutcome::Saved);
    EXPECT_EQ(QuorvineKey::Values()["ldapFilter"], Sz("(login=%s)")) << "left by the user-ID save";
    EXPECT_EQ(QuorvineKey::Values()["ldapMethod"], Sz("1"));
}

TEST_F(SettingsWriterTest, ARefusedWriteIsReported)
{
    // Under a volatile vendor key the registry refuses the non-volatile quorvine key (1021).
    QuorvineKey::Remove(true);
    HKEY vendor = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Velmo", 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS,
                              nullptr, &vendor, nullptr),
              ERROR_SUCCESS);
    // Closing the handle does not delete the key; it stays, still volatile, until TearDown removes
    // it.
    RegCloseKey(vendor);

    EXPECT_FALSE(WriteWizardSetting("x", "ldapServer"));
    EXPECT_EQ(SaveWizardSettings("a", "b", 1, 0, 0), SaveOutcome::WriteFailed);
    EXPECT_EQ(SaveWizardSettings("a", "b", 0, 1, 0), SaveOutcome::WriteFailed);
    EXPECT_EQ(SaveWizardSettings("a", "b", 0, 0, 0), SaveOutcome::NoStep1Choice)
        << "without a choice the Step 1 answer comes first, whatever the writes did";
    EXPECT_FALSE(QuorvineKey::Exists());
}

TEST_F(SettingsWriterTest, NoValueStillCreatesTheKey)
{
    // A null value makes the call create the key and write nothing into it, which still counts as
    // success.
    EXPECT_TRUE(WriteWizardSetting(nullptr, "ldapServer"));
    EXPECT_TRUE(QuorvineKey::Exists());
    EXPECT_TRUE(QuorvineKey::Values().empty());
}

TEST(MinimisedIcon, DrawnCentredWithDivisionTowardZero)
{
    // The expected positions fit (size - icon + 1) / 2. A width of 508 gives 477 / 2 = 238, and 20
    // gives -11 / 2 = -5, where rounding down would give -6.
    const struct {
        int width, height, x, y;
    } cases[] = {{508, 352, 238, 160}, {509, 353, 239, 161}, {32, 32, 0, 0}, {20, 20, -5, -5}, {0, 1, -15, -15}};
    for (const auto &c : cases) {
        const POINT at = CentredIconPosition(c.width, c.height, 32, 32);
        EXPECT_EQ(at.x, c.x) << c.width;
        EXPECT_EQ(at.y, c.y) << c.height;
    }
}

} // namespace
