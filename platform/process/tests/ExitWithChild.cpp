// A child for the process tests: writes the arguments it got after the
// first two, one per line, to the file named by the first, and exits with
// the code given as the second.
#include <cstdlib>
#include <fstream>

int main(int argc, char** argv)
{
    if (argc < 3)
        return 100;
    std::ofstream out(argv[1], std::ios::binary);
    for (int i = 3; i < argc; ++i)
        out << argv[i] << '\n';
    return std::atoi(argv[2]);
}
