// Draws the upgrade-check library's pictures at build time with the project's picture kit (tools/pictures):
// the links' hand cursor (.cur), the same one the wizard carries. updatelib/CMakeLists.txt embeds it.
//
//   tessity-pictures OUTDIR
#include <QGuiApplication>

#include "PictureKit.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tessity-pictures OUTDIR\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const std::string dir = argv[1];
    if (!kit::WriteHandCursor(dir + "/hand.cur")) {
        std::fprintf(stderr, "tessity-pictures: cannot write into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
