/*
 * Reads a slapd's log through Wine and searches what was added after a remembered byte offset.
 * Every query reads the whole file again, so the offset is the only state, and Mark has to run
 * before the action whose lines are wanted. Waiting is the same query repeated until enough lines
 * match.
 */
#include "slapd_log.h"

#include "test_env.h"

#include <windows.h>
#include <stdio.h>

SlapdLog::SlapdLog(const char *envName) : path_(ToWinePath(RequiredEnv(envName))) {}

std::string SlapdLog::ReadAll() const
{
    std::string text;
    FILE *file = fopen(path_.c_str(), "rb");
    if (!file)
        return text;
    char buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, got);
    fclose(file);
    return text;
}

void SlapdLog::Mark() { mark_ = ReadAll().size(); }

std::vector<std::string> SlapdLog::LinesSinceMark() const
{
    const std::string text = ReadAll();
    std::vector<std::string> lines;
    size_t start = mark_ < text.size() ? mark_ : text.size();
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line still without its newline is returned as it stands, so a later call may
        // return it longer.
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> SlapdLog::Matching(const std::string &needle) const
{
    std::vector<std::string> found;
    for (const std::string &line : LinesSinceMark())
        if (line.find(needle) != std::string::npos)
            found.push_back(line);
    return found;
}

bool SlapdLog::WaitFor(const std::string &needle, size_t count) const
{
    for (int i = 0; i < 100; ++i) {
        if (Matching(needle).size() >= count)
            return true;
        Sleep(50);
    }
    return false;
}
