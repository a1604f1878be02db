// The anchor of the goal figures, as a whole process: pugixml loading both files and saving both, in
// place, without any of the tool's checks.
//
//   tessivar_pugixml_floor SOURCE TARGET

#include <cstdio>
#include <pugixml.hpp>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SOURCE TARGET\n", argv[0]);
        return 2;
    }
    pugi::xml_document source;
    pugi::xml_document target;
    if (!source.load_file(argv[1]) || !target.load_file(argv[2])) {
        std::fprintf(stderr, "parse failed\n");
        return 1;
    }
    if (!source.save_file(argv[1], "\t") || !target.save_file(argv[2], "\t")) {
        std::fprintf(stderr, "save failed\n");
        return 1;
    }
    return 0;
}
