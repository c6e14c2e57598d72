// The stats log of a test slapd: what reached the server since a mark.
#pragma once

#include <string>
#include <vector>

class SlapdLog {
public:
    // The log whose Unix path is in the environment variable `envName`.
    explicit SlapdLog(const char *envName = "CORVANE_SLAPD_LOG");

    // Forget everything logged so far.
    void Mark();
    // The lines logged since the mark.
    std::vector<std::string> LinesSinceMark() const;
    // The lines since the mark that contain `text`.
    std::vector<std::string> Matching(const std::string &text) const;
    // Waits (at most about 5 s) until `count` lines since the mark contain `text`.
    bool WaitFor(const std::string &text, size_t count = 1) const;

private:
    std::string ReadAll() const;
    std::string path_;
    size_t mark_ = 0;
};
