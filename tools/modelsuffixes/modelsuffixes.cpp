// Writes the C++ source of the file name patterns that the linked Assimp imports, for the program
// to fill its boxes without loading its model reader: modelsuffixes OUTPUT.

#include <assimp/Importer.hpp>

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: modelsuffixes OUTPUT\n");
        return 2;
    }
    std::string patterns;
    Assimp::Importer().GetExtensionList(patterns);
    // Patterns are "*.suffix" joined by ';': nothing in them needs quoting in a string literal.
    for (char c : patterns) {
        if (c == '"' || c == '\\' || c < ' ') {
            std::fprintf(stderr, "modelsuffixes: unexpected character in Assimp's list\n");
            return 1;
        }
    }
    std::FILE* out = std::fopen(argv[1], "w");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(out, "// Written by the build (tools/modelsuffixes): the suffixes of the Assimp it links.\n"
                      "extern const char* const builtModelSuffixPatterns;\n"
                      "const char* const builtModelSuffixPatterns = \"%s\";\n",
                 patterns.c_str());
    return std::fclose(out) == 0 ? 0 : 1;
}
