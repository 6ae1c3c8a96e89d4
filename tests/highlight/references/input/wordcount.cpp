/*
 * Reads standard input to its end, then prints a numbered word count for each line.
 */
#include <iostream>
#include <string>
#include <vector>

// Counts the words of every line read from standard input.
struct LineStats
{
    std::size_t number = 0;
    std::size_t words = 0;
};

// A word is counted where a non-blank follows a blank or the line start, so " a  b" gives 2.
static std::size_t countWords(const std::string &line)
{
    std::size_t words = 0;
    bool inWord = false;
    for (char c : line) {
        const bool blank = c == ' ' || c == '\t';
        if (!blank && !inWord)
            ++words;
        inWord = !blank;
    }
    return words;
}

int main()
{
    std::vector<LineStats> stats;
    std::string line;
    while (std::getline(std::cin, line))
        stats.push_back({stats.size() + 1, countWords(line)});
    for (const LineStats &s : stats)
        std::cout << "line " << s.number << ": " << s.words << '\n';
    return 0;
}
