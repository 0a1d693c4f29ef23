/* Text lines of shared files from arbitrary bytes: never longer than asked, never holding a line end. */

#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!f)
        return 0;
    std::string line;
    while (read_text_line(f, line, 255)) {
        if (line.size() > 255 || line.find('\n') != std::string::npos)
            abort();
    }
    fclose(f);
    return 0;
}
