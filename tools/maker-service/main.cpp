// maker-service --port N --catalogue FILE: the maker's web server on 127.0.0.1 (README.md).
#include "MakerService.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    try {
        makerservice::MakerService service(makerservice::ParseOptions(argc, argv));
        int port = service.Bind();
        // The port goes out on a line of its own, flushed before Listen blocks, so a parent that
        // asked for port 0 can read which port was bound.
        std::printf("%d\n", port);
        std::fflush(stdout);
        service.Listen();
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr,
                     "maker-service: %s\nusage: maker-service --port N --catalogue FILE [--users FILE] "
                     "[--diagnosis FILE]\n",
                     e.what());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "maker-service: %s\n", e.what());
        return 1;
    }
    return 0;
}
