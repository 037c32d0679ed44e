// Fuzz target: the whole-name search of the extension list, against a model that splits the list
// at its spaces.
//
// The input is a name, a newline, then the list. Besides that name, every word of the list and
// every piece of a word is looked up, so that hits are as frequent as misses.

#include "glwidget.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<std::string> words(const std::string& list)
{
    std::vector<std::string> found;
    std::string word;
    for (char c : list + ' ') {
        if (c != ' ') {
            word.push_back(c);
        } else if (!word.empty()) {
            found.push_back(word);
            word.clear();
        }
    }
    return found;
}

int modelHas(const std::vector<std::string>& listWords, const std::string& name)
{
    if (name.empty() || name.find(' ') != std::string::npos)
        return 0;
    for (const std::string& word : listWords) {
        if (word == name)
            return 1;
    }
    return 0;
}

void check(const std::string& list, const std::vector<std::string>& listWords, const std::string& name)
{
    const int expected = modelHas(listWords, name);
    const int actual = GLWidget::extensionListHas(list.c_str(), name.c_str());
    if (actual != expected) {
        std::fprintf(stderr, "extension search of \"%s\" in \"%s\": %d, expected %d\n", name.c_str(),
                     list.c_str(), actual, expected);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // C strings end at the first NUL, as the driver's list and a caller's name do.
    std::string input(reinterpret_cast<const char*>(data), size);
    input = input.substr(0, input.find('\0'));
    const size_t newline = input.find('\n');
    const std::string name = input.substr(0, newline);
    const std::string list = newline == std::string::npos ? std::string() : input.substr(newline + 1);

    const std::vector<std::string> listWords = words(list);
    check(list, listWords, name);
    for (const std::string& word : listWords) {
        check(list, listWords, word);
        // The pieces that share a start or an end with the word are where a search goes wrong.
        const size_t cuts = word.size() < 24 ? word.size() : 24;
        for (size_t cut = 1; cut < cuts; ++cut) {
            check(list, listWords, word.substr(0, cut));
            check(list, listWords, word.substr(word.size() - cut));
        }
    }
    if (GLWidget::extensionListHas(nullptr, name.c_str()) != 0) {
        std::fprintf(stderr, "a missing list holds \"%s\"\n", name.c_str());
        std::abort();
    }
    return 0;
}
