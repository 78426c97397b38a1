// Maps the given file into memory, says "mapped", and keeps it mapped until its stdin is closed:
// a running program that has a library loaded, as the module list sees it.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    const int fd = open(argv[1], O_RDONLY);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || st.st_size == 0) {
        std::perror(argv[1]);
        return 1;
    }
    void* map = mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (map == MAP_FAILED) {
        std::perror("mmap");
        return 1;
    }
    close(fd);
    std::puts("mapped");
    std::fflush(stdout);
    char c;
    while (read(0, &c, 1) > 0) {
    }
    munmap(map, static_cast<std::size_t>(st.st_size));
    return 0;
}
