#pragma once
// The one place that touches the file system. A path is UTF-8 on Windows (converted to the wide
// form here) and the native bytes elsewhere.

#include <cstdio>
#include <string>
#include <string_view>

namespace tessivar {

// fopen with a path in the program's spelling; mode as for fopen ("rb", "wb").
std::FILE* openFile(const std::string& path, const char* mode);

bool pathExists(const std::string& path);  // any file-system entry: file or folder
bool isDirectory(const std::string& path);

// Reads a whole file; false (bytes unchanged) when it cannot be opened or read.
bool readWholeFile(const std::string& path, std::string& bytes);

// Writes bytes to a new temporary file beside path, checks every write, the flush and the close,
// then replaces path with it in one step (a missing path is created). On any failure the temporary
// file is removed, path is left as it was and the result is false.
bool replaceFileContent(const std::string& path, std::string_view bytes);

// Test seam: a hook asked before each step of replaceFileContent; returning true makes that step fail.
enum class WriteStep { Open, Write, Flush, Close, Replace };
using WriteFaultHook = bool (*)(WriteStep step);
void setWriteFaultHook(WriteFaultHook hook);

}  // namespace tessivar
