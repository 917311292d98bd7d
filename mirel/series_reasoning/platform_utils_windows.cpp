// Windows's platform name, its start-up adjustments (DPI awareness, a UTF-8
// console) and where an installed or unzipped copy keeps its resources. See
// platform_utils.h.
#include "platform_utils.h"

#include <cstdlib>
#include <system_error>

#include <windows.h>

namespace mirel {

namespace fs = std::filesystem;

std::string get_platform() { return "Windows"; }

bool _declare_dpi_aware(const wchar_t* library) {
  // Looked up at run time: the call does not exist on every Windows version,
  // and the game must start either way.
  HMODULE module = LoadLibraryW(library);
  if (!module) return false;
  using SetProcessDpiAwareFn = BOOL(WINAPI*)();
  FARPROC proc = GetProcAddress(module, "SetProcessDPIAware");
  const bool declared = proc && reinterpret_cast<SetProcessDpiAwareFn>(reinterpret_cast<void*>(proc))() != FALSE;
  FreeLibrary(module);
  return declared;
}

void setup_platform_environment() {
  _declare_dpi_aware(L"user32.dll");  // a failure changes nothing
}

void use_utf8_console() {
  // Only a console decodes what is written with its output code page; a
  // file or pipe takes the UTF-8 bytes as they are.
  const auto is_console = [](DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
  };
  if (!is_console(STD_OUTPUT_HANDLE) && !is_console(STD_ERROR_HANDLE)) return;
  // The code page belongs to the console, which outlives the program: the
  // one it had is put back at exit.
  static UINT previous = 0;
  previous = GetConsoleOutputCP();
  if (previous == CP_UTF8 || !SetConsoleOutputCP(CP_UTF8)) return;
  static bool registered = false;
  if (!registered) {
    registered = true;
    std::atexit([] { SetConsoleOutputCP(previous); });
  }
}

std::optional<fs::path> _installed_resource_base(const fs::path& executable_dir) {
  // A Windows copy, installed or unzipped, keeps its resources beside the
  // executable (named without the trailing separator SDL reports).
  fs::path data_dir = executable_dir.lexically_normal();
  if (!data_dir.has_filename() && data_dir.has_relative_path()) data_dir = data_dir.parent_path();
  std::error_code ec;
  if (fs::is_directory(data_dir / "assets", ec)) return data_dir;
  return std::nullopt;
}

}  // namespace mirel
