// Runs a fuzz target without libFuzzer: every corpus file first, then random inputs made by
// mutating the corpus, for a bounded time. The target aborts on a mismatch, so a failing input
// ends the run; the driver prints the seed that reproduces it.
//
// Usage: fuzz_NAME [-seconds=N] [-runs=N] [-seed=N] CORPUS_DIR_OR_FILE...

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <sys/stat.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using Input = std::string;

bool isDirectory(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

Input readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return Input(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void addCorpus(const std::string& path, std::vector<Input>& corpus)
{
    if (!isDirectory(path)) {
        corpus.push_back(readFile(path));
        return;
    }
    DIR* dir = opendir(path.c_str());
    if (!dir)
        return;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.')
            corpus.push_back(readFile(path + "/" + entry->d_name));
    }
    closedir(dir);
}

int run(const Input& input)
{
    return LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
}

// Pieces the targets' rules turn on, so random inputs reach them often.
const char* const tokens[] = {".", "..", "_", "/", " ", "  ", "\n", ".vs", ".fs", ".png", ".jpg",
                              ".VS", "_up", "_down", "_left", "_right", "_front", "_back", "GL_",
                              "GL_ARB_multitexture", "\xe9", "\xc3\xa9", "-", "a", "ab"};

class Mutator
{
public:
    explicit Mutator(uint32_t seed) : random(seed) {}

    Input mutate(const std::vector<Input>& corpus)
    {
        Input input = corpus.empty() ? Input() : corpus[below(corpus.size())];
        const size_t steps = 1 + below(6);
        for (size_t i = 0; i < steps; ++i)
            step(input, corpus);
        if (input.size() > 4096)
            input.resize(4096);
        return input;
    }

private:
    size_t below(size_t bound) { return bound == 0 ? 0 : size_t(random() % bound); }

    void step(Input& input, const std::vector<Input>& corpus)
    {
        const size_t at = below(input.size() + 1);
        switch (below(5)) {
        case 0: // insert a token
            input.insert(at, tokens[below(std::size(tokens))]);
            break;
        case 1: // insert a random byte
            input.insert(input.begin() + long(at), char(below(256)));
            break;
        case 2: // erase a short run
            if (!input.empty())
                input.erase(below(input.size()), 1 + below(4));
            break;
        case 3: // overwrite a byte
            if (!input.empty())
                input[below(input.size())] = char(below(256));
            break;
        default: // splice in a piece of another input
            if (!corpus.empty()) {
                const Input& other = corpus[below(corpus.size())];
                const size_t from = below(other.size() + 1);
                input.insert(at, other.substr(from, below(16)));
            }
            break;
        }
    }

    std::mt19937 random;
};

long optionValue(const char* argument, const char* name, long fallback)
{
    const size_t length = std::strlen(name);
    return std::strncmp(argument, name, length) == 0 ? std::strtol(argument + length, nullptr, 10) : fallback;
}

} // namespace

int main(int argc, char** argv)
{
    long seconds = 10;
    long runs = -1;
    long seed = long(std::random_device()() & 0x7fffffff);
    std::vector<Input> corpus;
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-') {
            seconds = optionValue(argv[i], "-seconds=", seconds);
            runs = optionValue(argv[i], "-runs=", runs);
            seed = optionValue(argv[i], "-seed=", seed);
        } else {
            addCorpus(argv[i], corpus);
        }
    }

    std::printf("fuzz driver: %zu corpus inputs, seed %ld, %ld s\n", corpus.size(), seed, seconds);
    std::fflush(stdout);
    for (const Input& input : corpus)
        run(input);

    // Mutants join the pool now and then, so that mutations build on one another.
    std::vector<Input> pool = corpus;
    Mutator mutator(uint32_t(seed & 0xffffffff));
    std::mt19937 picker(uint32_t(seed & 0xffffffff) ^ 0x9e3779b9u);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    long done = 0;
    while ((runs < 0 || done < runs) && std::chrono::steady_clock::now() < deadline) {
        for (int batch = 0; batch < 64; ++batch, ++done) {
            Input input = mutator.mutate(pool);
            run(input);
            if (batch % 16 == 0) {
                if (pool.size() < 256)
                    pool.push_back(std::move(input));
                else
                    pool[picker() % pool.size()] = std::move(input);
            }
        }
    }
    std::printf("fuzz driver: %ld random inputs, no mismatch\n", done);
    return 0;
}
