// A small driver over the pixel operations for bench/ops_compare.sh:
//
//   ops_tool resize IN OUT WIDTH HEIGHT [--fast]
//   ops_tool rotate IN OUT DEGREES          (clockwise, as the viewer's menu)
//   ops_tool reduce IN OUT COLORS [--dither]
//
// Files are read and written through the codec registry (BMP, PCX, TGA, ...).
#include "image/CodecRegistry.h"
#include "image/ImageOps.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

using namespace lumora;

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: ops_tool resize|rotate|reduce IN OUT ARGS...\n");
        return 2;
    }
    const std::string op = argv[1], in = argv[2], out = argv[3];
    auto has = [&](const char* flag) {
        for (int i = 5; i < argc; ++i)
            if (std::strcmp(argv[i], flag) == 0) return true;
        return false;
    };
    try {
        auto image = LoadImageFile(in);
        std::unique_ptr<TDibGraphic> result;
        if (op == "resize" && argc >= 6) {
            result = ScaleImage(*image, std::atoi(argv[4]), std::atoi(argv[5]),
                                has("--fast") ? sfFast : sfSmooth);
        } else if (op == "rotate") {
            result = RotateImage(*image, 36000 - int(std::lround(std::atof(argv[4]) * 100)),
                                 MakeColor(255, 255, 255));
        } else if (op == "reduce") {
            result = ReduceColors(*image, std::atoi(argv[4]),
                                  rfOptimalPalette | (has("--dither") ? rfDiffusionDither : 0));
        } else {
            std::fprintf(stderr, "ops_tool: unknown operation %s\n", op.c_str());
            return 2;
        }
        SaveImageFile(*result, out);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ops_tool: %s\n", e.what());
        return 1;
    }
    return 0;
}
