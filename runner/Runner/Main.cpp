// Program entry. Until the frame loop exists the runner only reports its build.
#include <cstdio>

int main(int argc, char** argv)
{
    (void)argc; (void)argv;
    std::printf("Prismvale runner %s\n", PRISMVALE_VERSION);
    return 0;
}
