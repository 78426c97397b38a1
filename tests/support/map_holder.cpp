// Maps the file named by its argument into memory, says "mapped" on standard output, and keeps
// the mapping until a line (or the end of input) arrives on standard input: a running program
// with a library loaded, for the in-use check of the platform and of the file operations.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: map_holder FILE\n");
        return 2;
    }
    const int fd = open(argv[1], O_RDONLY);
    if (fd < 0) {
        std::perror(argv[1]);
        return 1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    const auto length = static_cast<size_t>(st.st_size > 0 ? st.st_size : 1);
    void* mapped = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped == MAP_FAILED) {
        std::perror("mmap");
        return 1;
    }
    close(fd);
    std::puts("mapped");
    std::fflush(stdout);
    int c = 0;
    while ((c = std::getchar()) != EOF && c != '\n') {
    }
    munmap(mapped, length);
    return 0;
}
